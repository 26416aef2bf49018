/*
 * Checks encodePgm and parsePgm against each other: the writer's exact header and pixel layout,
 * the reader's tolerance of extra spacing, comments and maxima below 255, and its refusals, each
 * of which must begin with a fixed message.
 */
#include <gtest/gtest.h>

#include "pgm.h"

using namespace sulcara;

namespace {

// Copies every character, embedded NULs included, so cases built by appending '\0' keep their full
// length.
std::vector<unsigned char> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

TEST(Pgm, WrittenHeaderIsMinimal) {
    std::vector<unsigned char> grey(545 * 622, 7);
    const std::vector<unsigned char> f = encodePgm(grey.data(), 545, 622);
    // The header "P5\n545 622\n255\n" takes 15 bytes, followed by exactly one byte per pixel.
    ASSERT_EQ(f.size(), 15u + 545 * 622);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 15), "P5\n545 622\n255\n");
    EXPECT_EQ(f.back(), 7);
}

TEST(Pgm, ReadsHeadersWithSpacingCommentsAndSmallMaxima) {
    // Samples are scaled to 0..255: with a maximum of 15, byte 15 reads as 255 and byte 7 as 7 *
    // 255 / 15 = 119.
    const struct {
        std::string file;
        int w, h;
        std::vector<unsigned char> pixels;
    } cases[] = {
        {"P5\n3 1\n255\n\x01\x02\x03", 3, 1, {1, 2, 3}},
        {std::string("P5\n# scanner 4\n2  1\n255\n\xff") + '\0', 2, 1, {255, 0}},
        {"P5 2 1 15\r\x0f\x07", 2, 1, {255, 119}},
        {std::string("P5\n1 1\n255\n") + '\0', 1, 1, {0}},
    };
    for (const auto& c : cases) {
        GreyRaster g;
        std::string error;
        const auto b = bytes(c.file);
        ASSERT_TRUE(parsePgm(b.data(), b.size(), &g, &error)) << error;
        EXPECT_EQ(g.width, c.w);
        EXPECT_EQ(g.height, c.h);
        EXPECT_EQ(g.pixels, c.pixels);
    }
}

TEST(Pgm, RefusesWhatItCannotReadWithAReason) {
    const struct {
        std::string file;
        const char* error;
    } cases[] = {
        {"", "not a binary grey map"},
        {"P6\n1 1\n255\n...", "not a binary grey map"},
        {"P2\n1 1\n255\n1", "text (P2) grey maps are not supported"},
        {"P5\n3 2\n255\n\x01\x02", "grey map is cut short: 2 of 6 pixel bytes"},
        {"P5\n3 2\n65535\n", "16-bit grey maps are not supported"},
        {"P5\n0 2\n255\n", "grey map of no pixels"},
        {"P5\n3 x\n255\n", "damaged grey map header"},
        {"P5\n3 2 255", "damaged grey map header"},
        {"P5\n99999 99999\n255\n", "grey map of 99999 x 99999 pixels is too large"},
        {"P5\n1234567890 1\n255\n", "damaged grey map header"},
    };
    for (const auto& c : cases) {
        GreyRaster g;
        std::string error;
        const auto b = bytes(c.file);
        EXPECT_FALSE(parsePgm(b.data(), b.size(), &g, &error)) << c.file;
        // rfind at position 0 matches only a prefix, so the reader's message may carry detail
        // after the expected start.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

} // namespace
