// Subband geometry: the wavelet and quantization trees for a few sizes, and the tiling property.
#include <gtest/gtest.h>

#include "wsq_test_support.h"

using namespace wsq;

namespace {

// Fills both trees for one image size through build_wsq_trees: W_TREELEN wavelet nodes and
// Q_TREELEN subband rectangles.
struct Trees {
    wavelet_node w[W_TREELEN];
    subband_rect q[Q_TREELEN];
    Trees(int width, int height) { build_wsq_trees(w, W_TREELEN, q, Q_TREELEN, width, height); }
};

::testing::AssertionResult NodeIs(const wavelet_node& n, int x, int y, int dx, int dy) {
    // The failure message carries the node actually found, so EXPECT_TRUE prints its x, y, dx and
    // dy.
    if (n.x == x && n.y == y && n.dx == dx && n.dy == dy) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << n.x << ", " << n.y << ", " << n.dx << ", " << n.dy << ")";
}

::testing::AssertionResult BandIs(const subband_rect& r, int x, int y, int lx, int ly) {
    if (r.x == x && r.y == y && r.lx == lx && r.ly == ly) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << r.x << ", " << r.y << ", " << r.lx << ", " << r.ly << ")";
}

TEST(Trees, SquareImage500) {
    const Trees t(500, 500);
    EXPECT_TRUE(NodeIs(t.w[1], 0, 0, 250, 250));
    EXPECT_TRUE(NodeIs(t.w[4], 125, 0, 125, 125));
    // The 125-pixel width of node 4 splits into 62 and 63 here: node 6 at x 125 is 62 wide and
    // node 7 at x 187 is 63 wide.
    EXPECT_TRUE(NodeIs(t.w[6], 125, 0, 62, 63));
    EXPECT_TRUE(NodeIs(t.w[7], 187, 0, 63, 63));
    EXPECT_TRUE(NodeIs(t.w[19], 0, 0, 32, 32));
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(t.q[k].lx, 16) << k;
        EXPECT_EQ(t.q[k].ly, 16) << k;
    }
    EXPECT_TRUE(BandIs(t.q[51], 125, 125, 125, 125));
    EXPECT_TRUE(BandIs(t.q[63], 375, 375, 125, 125));
}

TEST(Trees, OddWidth545x622) {
    const Trees t(545, 622);
    // Odd sizes split unevenly: 545 columns become 273 and 272, and 311 rows become 156 and 155.
    EXPECT_TRUE(NodeIs(t.w[1], 0, 0, 273, 311));
    EXPECT_TRUE(NodeIs(t.w[2], 273, 0, 272, 311));
    EXPECT_TRUE(NodeIs(t.w[3], 0, 311, 273, 311));
    EXPECT_TRUE(NodeIs(t.w[4], 137, 0, 136, 156));
    EXPECT_TRUE(NodeIs(t.w[5], 0, 156, 137, 155));
    EXPECT_TRUE(NodeIs(t.w[14], 0, 0, 137, 156));
    EXPECT_TRUE(NodeIs(t.w[19], 0, 0, 35, 39));
    EXPECT_TRUE(BandIs(t.q[0], 0, 0, 18, 20));
    EXPECT_TRUE(BandIs(t.q[3], 18, 20, 17, 19));
    EXPECT_TRUE(BandIs(t.q[51], 137, 156, 136, 155));
    EXPECT_TRUE(BandIs(t.q[60], 273, 311, 136, 155));
    EXPECT_EQ(t.w[2].ir, 1);
    EXPECT_EQ(t.w[3].ic, 1);

    // The three coded blocks and the uncoded corner add up to the image.
    auto area = [&](int from, int to) {
        long a = 0;
        for (int k = from; k <= to; k++)
            a += static_cast<long>(t.q[k].lx) * t.q[k].ly;
        return a;
    };
    // Worked totals: 137 × 156 = 21372; 273 × 311 − 21372 = 63531; 272 × 311 + 273 × 311 = 169495;
    // together with bands 60 to 63 (84592) they make 545 × 622 = 338990.
    EXPECT_EQ(area(0, 18), 137L * 156);
    EXPECT_EQ(area(19, 51), 273L * 311 - 137L * 156);
    EXPECT_EQ(area(52, 59), 272L * 311 + 273L * 311);
    EXPECT_EQ(area(0, 63), 545L * 622);
}

// Every size yields 64 disjoint rectangles covering the image, none empty from 17 pixels up.
TEST(Trees, SubbandsTileEveryImageSize) {
    // Sizes straddle the 17-pixel bound and mix odd and even lengths.
    const int sizes[] = {1, 2, 3, 5, 14, 16, 17, 31, 64, 65, 80, 81, 127, 500, 545, 622, 1001};
    for (int w : sizes)
        for (int h : sizes) {
            const Trees t(w, h);
            // Each pixel records the band that claimed it, with -1 meaning unclaimed; a second
            // claim means two bands overlap, and any -1 left over means a hole.
            std::vector<int> owner(static_cast<size_t>(w) * h, -1);
            bool ok = true;
            for (int k = 0; k < Q_TREELEN && ok; k++) {
                const subband_rect& r = t.q[k];
                ok = r.lx >= 0 && r.ly >= 0 && r.x >= 0 && r.y >= 0 && r.x + r.lx <= w && r.y + r.ly <= h;
                // Below 17 pixels in either direction some bands may be empty, as the 14 × 100
                // check below shows with band 20 at width 0.
                if (w >= 17 && h >= 17) ok = ok && r.lx > 0 && r.ly > 0;
                for (int y = r.y; ok && y < r.y + r.ly; y++)
                    for (int x = r.x; ok && x < r.x + r.lx; x++) {
                        ok = owner[static_cast<size_t>(y) * w + x] == -1;
                        owner[static_cast<size_t>(y) * w + x] = k;
                    }
            }
            for (int o : owner)
                ok = ok && o >= 0;
            EXPECT_TRUE(ok) << w << " x " << h;
        }
    EXPECT_EQ(Trees(14, 100).q[20].lx, 0);
}

} // namespace
