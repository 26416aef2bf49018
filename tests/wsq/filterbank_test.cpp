// The wavelet filter bank: analysis of single lines, and decomposition followed by reconstruction
// with the synthesis pair read back from our own transform table.
#include <gtest/gtest.h>

#include "filterbank_kernels.h"
#include "wsq_test_support.h"

using namespace wsq;

namespace {

// The synthesis pair exactly as a decoder gets it from one of our files.
struct SynthesisPair {
    // Transform table filled by getc_transform_table. The destructor releases its two filter
    // arrays with std::free, so each SynthesisPair owns them and must not be copied.
    transform_table dtt;
    // Encodes the analysis pair (9 lowpass taps, 7 highpass taps) into a 64-byte buffer, then
    // decodes it into dtt. Decoding starts two bytes past the start of what was written and stops
    // at buf + len, so the filters come back through the same path a file's table takes.
    SynthesisPair() {
        unsigned char buf[64];
        int len = 0;
        EXPECT_EQ(putc_transform_table(kAnalysisLowpass, 9, kAnalysisHighpass, 7, buf, 64, &len), 0);
        const unsigned char* p = buf + 2;
        EXPECT_EQ(getc_transform_table(&dtt, &p, buf + len), 0);
    }
    // Frees both arrays that getc_transform_table put into dtt.
    ~SynthesisPair() {
        std::free(dtt.lofilt);
        std::free(dtt.hifilt);
    }
};

// Runs get_lets over a single line: one line of x.size() samples, pitch 0 between lines, stride 1
// between samples, 7 highpass and 9 lowpass taps. The output has the same length. inv picks which
// band comes first.
std::vector<float> analyse(const std::vector<float>& x, int inv) {
    std::vector<float> out(x.size());
    get_lets(out.data(), x.data(), 1, static_cast<int>(x.size()), 0, 1, kAnalysisHighpass, 7,
             kAnalysisLowpass, 9, inv);
    return out;
}

// A line of 20 threes splits into 10 lowpass and then 10 highpass samples (inv 0). Each lowpass
// sample must equal 3 times the sum of the lowpass taps, and each highpass sample must be zero.
TEST(FilterBank, ConstantLineHasOnlyLowpassEnergy) {
    const std::vector<float> x(20, 3.0f);
    const std::vector<float> y = analyse(x, 0);
    // The sum of the lowpass taps is the gain a constant line sees. For the constant 3 the
    // expected lowpass value is 3 × that sum.
    float lowpass_gain = 0;
    for (float c : kAnalysisLowpass)
        lowpass_gain += c;
    for (int i = 0; i < 10; i++) {
        EXPECT_NEAR(y[static_cast<size_t>(i)], 3.0f * lowpass_gain, 1e-5) << i;
        EXPECT_NEAR(y[static_cast<size_t>(10 + i)], 0.0f, 1e-5) << i;
    }
}

// With 7 samples the lowpass band takes 4 outputs and the highpass band 3. With inv 1 the same
// values appear with the highpass band first, so exact equality is required: only positions
// change, not arithmetic.
TEST(FilterBank, InversionOnlyMovesTheLongerBandToTheEnd) {
    const std::vector<float> x{1, 5, -2, 7, 3, 0, 4};
    const std::vector<float> plain = analyse(x, 0);
    const std::vector<float> inverted = analyse(x, 1);
    // plain: L0..L3 H0..H2; inverted: H0..H2 L0..L3
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(inverted[static_cast<size_t>(3 + i)], plain[static_cast<size_t>(i)]);
    // The 3 highpass values move from positions 4..6 in the plain order to positions 0..2.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(inverted[static_cast<size_t>(i)], plain[static_cast<size_t>(4 + i)]);
}

// Analysis with the built-in constants followed by synthesis with the decoded pair must give back
// every sample within 1e-4. This holds for even and odd lengths from 6 upward, in both band
// orders.
TEST(FilterBank, LinesOfSixOrMoreReconstruct) {
    const SynthesisPair pair;
    // The lengths mix even and odd values so that both splits of a line are exercised.
    for (int len : {6, 7, 8, 13, 64}) {
        for (int inv : {0, 1}) {
            std::vector<float> x(static_cast<size_t>(len));
            // Samples lie in -11..11. For example, i = 1 gives 37 % 23 = 14, and 14 - 11 = 3.
            for (int i = 0; i < len; i++)
                x[static_cast<size_t>(i)] = static_cast<float>((i * 37) % 23) - 11.0f;
            const std::vector<float> y = analyse(x, inv);
            std::vector<float> back(x.size());
            // join_lets takes its arguments in the same order as get_lets (highpass before
            // lowpass), and inv must be the one the analysis used.
            join_lets(back.data(), y.data(), 1, len, 0, 1, pair.dtt.hifilt, pair.dtt.hisize, pair.dtt.lofilt,
                      pair.dtt.losize, inv);
            for (int i = 0; i < len; i++)
                EXPECT_NEAR(back[static_cast<size_t>(i)], x[static_cast<size_t>(i)], 1e-4)
                    << "length " << len << " inv " << inv << " at " << i;
        }
    }
}

// Returns w*h floats drawn uniformly from [-128, 128). The generator is seeded with 7, so two
// calls with the same size give the same plane.
std::vector<float> random_plane(int w, int h) {
    std::vector<float> p(static_cast<size_t>(w) * h);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-128.0f, 128.0f);
    for (float& v : p)
        v = d(rng);
    return p;
}

// Full two-dimensional round trip over four sizes from 81×81 up. The largest absolute difference
// from the original must stay under 2e-3.
TEST(FilterBank, DecompositionThenReconstructionRestoresThePlane) {
    const SynthesisPair pair;
    const int sizes[][2] = {{81, 81}, {100, 90}, {545, 622}, {256, 97}};
    for (const auto& s : sizes) {
        const int w = s[0], h = s[1];
        const std::vector<float> original = random_plane(w, h);
        std::vector<float> plane = original;
        // build_wsq_trees derives the subband layout from w and h. Only wt is handed to decompose
        // and reconstruct.
        wavelet_node wt[W_TREELEN];
        subband_rect qt[Q_TREELEN];
        build_wsq_trees(wt, W_TREELEN, qt, Q_TREELEN, w, h);
        ASSERT_EQ(wsq_decompose(plane.data(), w, h, wt, W_TREELEN, kAnalysisHighpass, 7, kAnalysisLowpass, 9),
                  0);
        ASSERT_EQ(wsq_reconstruct(plane.data(), w, h, wt, W_TREELEN, &pair.dtt), 0);
        // Tracks the largest absolute error over the whole plane, so a single bad sample fails the
        // size.
        float worst = 0;
        for (size_t i = 0; i < plane.size(); i++)
            worst = std::max(worst, std::fabs(plane[i] - original[i]));
        EXPECT_LT(worst, 2e-3f) << w << " x " << h;
    }
}

// Below 81 pixels some lines are too short for the formulas to reconstruct exactly; they must
// still stay inside their rectangles (the sanitizer build checks every access) and stay finite.
TEST(FilterBank, TinyImagesStayInBoundsAndFinite) {
    // Widths run 1, 8, …, 78 and heights 1, 10, …, 73. A fatal assertion ends the whole test at
    // the first failing size.
    const SynthesisPair pair;
    for (int w = 1; w <= 80; w += 7)
        for (int h = 1; h <= 80; h += 9) {
            std::vector<float> plane = random_plane(w, h);
            wavelet_node wt[W_TREELEN];
            subband_rect qt[Q_TREELEN];
            build_wsq_trees(wt, W_TREELEN, qt, Q_TREELEN, w, h);
            ASSERT_EQ(
                wsq_decompose(plane.data(), w, h, wt, W_TREELEN, kAnalysisHighpass, 7, kAnalysisLowpass, 9),
                0);
            ASSERT_EQ(wsq_reconstruct(plane.data(), w, h, wt, W_TREELEN, &pair.dtt), 0);
            // Only finiteness is checked here, since exact reconstruction is not expected below 81
            // pixels.
            for (float v : plane)
                ASSERT_TRUE(std::isfinite(v)) << w << " x " << h;
        }
}

// Reconstruction with a table that has no filters must return -95. The exact captured text shows
// that only the lowpass message is printed.
TEST(FilterBank, ReconstructionNeedsBothFilters) {
    transform_table none;
    float plane[4] = {};
    wavelet_node wt[W_TREELEN];
    subband_rect qt[Q_TREELEN];
    build_wsq_trees(wt, W_TREELEN, qt, Q_TREELEN, 2, 2);
    // Capture has to begin before the call; GetCapturedStderr ends it and returns everything
    // written meanwhile.
    testing::internal::CaptureStderr();
    EXPECT_EQ(wsq_reconstruct(plane, 2, 2, wt, W_TREELEN, &none), -95);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR: wsq_reconstruct : Lopass filter coefficients not defined\n");
}

} // namespace

namespace {

// The vectorized kernels for processors with fused multiply-add and the plain ones must give the
// same bits: every sum is an exact product plus a sum, rounded once, in the same order.
TEST(FilterBank, BothKernelBuildsAgreeToTheBit) {
    // __builtin_cpu_supports queries the running processor. kernels_fma is called only when both
    // FMA and AVX are reported.
    if (!__builtin_cpu_supports("fma") || !__builtin_cpu_supports("avx"))
        GTEST_SKIP() << "no fused multiply-add on this processor";
    const SynthesisPair pair;
    const int w = 67, h = 45;
    const std::vector<float> in = random_plane(w, h);
    using Kernel =
        void (*)(float*, const float*, int, int, int, int, const float*, int, const float*, int, int);
    // Each entry pairs the vector and plain version of one kernel with its filters: analysis uses
    // the built-in constants, synthesis uses the decoded table.
    const struct {
        Kernel fast, plain;
        const float *hi, *lo;
        int hsz, lsz;
    } kernels[] = {
        {kernels_fma::get_lets, kernels_generic::get_lets, kAnalysisHighpass, kAnalysisLowpass, 7, 9},
        {kernels_fma::join_lets, kernels_generic::join_lets, pair.dtt.hifilt, pair.dtt.lofilt,
         pair.dtt.hisize, pair.dtt.losize},
    };
    // Every kernel pair is tried in both band orders and in both line orientations, reusing the
    // output buffers a and b.
    for (const auto& k : kernels)
        for (int inv : {0, 1}) {
            std::vector<float> a(in.size()), b(in.size());
            // rows (pitch w, stride 1) and columns (pitch 1, stride w)
            k.fast(a.data(), in.data(), h, w, w, 1, k.hi, k.hsz, k.lo, k.lsz, inv);
            // Arguments are output, input, line count, line length, pitch between lines, stride
            // between samples. Here that means h lines of w samples.
            k.plain(b.data(), in.data(), h, w, w, 1, k.hi, k.hsz, k.lo, k.lsz, inv);
            // memcmp compares raw bits, so even a differently signed zero or a one-ulp rounding
            // difference fails.
            EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0) << "rows, inv " << inv;
            // Columns are w lines of h samples: the next line is 1 float away and the next sample
            // w floats away.
            k.fast(a.data(), in.data(), w, h, 1, w, k.hi, k.hsz, k.lo, k.lsz, inv);
            k.plain(b.data(), in.data(), w, h, 1, w, k.hi, k.hsz, k.lo, k.lsz, inv);
            EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0) << "columns, inv " << inv;
        }
}

} // namespace

namespace {

// Rows and columns go through differently shaped loops; the same lines must come out the same.
TEST(FilterBank, RowsAndColumnsGiveTheSameLines) {
    // transposed stores sample (x, y) at x*h + y. Reading it with pitch 1 and stride h therefore
    // yields the same lines as reading `in` by rows, through the column-shaped loop.
    const SynthesisPair pair;
    const int w = 53, h = 38;
    const std::vector<float> in = random_plane(w, h);
    std::vector<float> transposed(in.size());
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            transposed[static_cast<size_t>(x) * h + y] = in[static_cast<size_t>(y) * w + x];
    // Synthesis is applied to raw random data here. Only the agreement between the two loop shapes
    // is checked, not any reconstruction.
    for (int synthesis : {0, 1})
        for (int inv : {0, 1}) {
            std::vector<float> rows(in.size()), cols(in.size());
            if (synthesis) {
                join_lets(rows.data(), in.data(), h, w, w, 1, pair.dtt.hifilt, pair.dtt.hisize,
                          pair.dtt.lofilt, pair.dtt.losize, inv);
                join_lets(cols.data(), transposed.data(), h, w, 1, h, pair.dtt.hifilt, pair.dtt.hisize,
                          pair.dtt.lofilt, pair.dtt.losize, inv);
            } else {
                get_lets(rows.data(), in.data(), h, w, w, 1, kAnalysisHighpass, 7, kAnalysisLowpass, 9, inv);
                get_lets(cols.data(), transposed.data(), h, w, 1, h, kAnalysisHighpass, 7, kAnalysisLowpass,
                         9, inv);
            }
            // Row result (y, x) sits at y*w + x, and the transposed result at x*h + y. The two
            // must be bit-equal.
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++)
                    ASSERT_EQ(rows[static_cast<size_t>(y) * w + x], cols[static_cast<size_t>(x) * h + y])
                        << "synthesis " << synthesis << " inv " << inv << " at " << x << "," << y;
        }
}

} // namespace

namespace {

using InPlace = InPlacePass;

// Plain-kernel reference for one whole transform, ping-ponging through a scratch plane of the same
// size so that offsets match. Analysis visits nodes in tree order, rows then columns. Synthesis
// visits them in reverse, columns then rows, undoing each step. The result always ends in `plane`.
void reference_walk(std::vector<float>& plane, int w, int h, const float* hi, int hsz, const float* lo,
                    int lsz, bool synthesis) {
    wavelet_node wt[W_TREELEN];
    subband_rect qt[Q_TREELEN];
    build_wsq_trees(wt, W_TREELEN, qt, Q_TREELEN, w, h);
    std::vector<float> scratch(plane.size());
    for (int i = 0; i < W_TREELEN; i++) {
        // Reverse order for synthesis means the last node split is the first one joined.
        const wavelet_node& n = wt[synthesis ? W_TREELEN - 1 - i : i];
        // A node is the rectangle at (n.x, n.y) of n.dx by n.dy samples inside the w-wide plane.
        const size_t off = static_cast<size_t>(n.y) * w + n.x;
        if (synthesis) {
            // Column join: n.dx lines of n.dy samples, pitch 1, stride w, band order n.ic, written
            // to scratch.
            kernels_generic::join_lets(scratch.data() + off, plane.data() + off, n.dx, n.dy, 1, w, hi, hsz,
                                       lo, lsz, n.ic);
            kernels_generic::join_lets(plane.data() + off, scratch.data() + off, n.dy, n.dx, w, 1, hi, hsz,
                                       lo, lsz, n.ir);
        } else {
            // Row split: n.dy lines of n.dx samples, pitch w, stride 1, band order n.ir, written
            // to scratch. The column split then writes back into plane.
            kernels_generic::get_lets(scratch.data() + off, plane.data() + off, n.dy, n.dx, w, 1, hi, hsz, lo,
                                      lsz, n.ir);
            kernels_generic::get_lets(plane.data() + off, scratch.data() + off, n.dx, n.dy, 1, w, hi, hsz, lo,
                                      lsz, n.ic);
        }
    }
}

// Same traversal and pass order as reference_walk, but each pass rewrites `plane` in place, using
// a shared scratch buffer and the given column strip width.
void in_place_walk(std::vector<float>& plane, int w, int h, const float* hi, int hsz, const float* lo,
                   int lsz, InPlace rows, InPlace columns, bool synthesis, int strip) {
    wavelet_node wt[W_TREELEN];
    subband_rect qt[Q_TREELEN];
    build_wsq_trees(wt, W_TREELEN, qt, Q_TREELEN, w, h);
    // Scratch is the size filterbank_scratch_floats gives for the plane, plus strip × h floats.
    std::vector<float> scratch(static_cast<size_t>(filterbank_scratch_floats(w, h)) +
                               static_cast<size_t>(strip) * static_cast<size_t>(h));
    for (int i = 0; i < W_TREELEN; i++) {
        const wavelet_node& n = wt[synthesis ? W_TREELEN - 1 - i : i];
        float* base = plane.data() + static_cast<size_t>(n.y) * w + n.x;
        // Synthesis joins columns before rows, and analysis splits rows before columns, so the two
        // walks stay mirror images.
        if (synthesis) columns(base, w, 0, n.dx, n.dy, hi, hsz, lo, lsz, n.ic, scratch.data(), strip);
        rows(base, w, 0, n.dy, n.dx, hi, hsz, lo, lsz, n.ir, scratch.data(), strip);
        if (!synthesis) columns(base, w, 0, n.dx, n.dy, hi, hsz, lo, lsz, n.ic, scratch.data(), strip);
    }
}

// Filters of other odd lengths than our own pair, as a file's transform table may carry them.
std::vector<float> some_filter(int taps, unsigned seed) {
    // Returns `taps` coefficients uniform in [-1, 1). The seed fixes them, so seeds 1 and 2 give
    // distinct highpass and lowpass filters.
    std::vector<float> f(static_cast<size_t>(taps));
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    for (float& c : f)
        c = d(rng);
    return f;
}

// The in-place passes (both builds, whole rectangles) against the plain kernels writing to a
// scratch plane: the same bits for every size and filter shape, including lines of one sample.
TEST(FilterBank, InPlacePassesMatchThePlainKernelsToTheBit) {
    // True only when the processor reports both FMA and AVX, the condition for running
    // kernels_fma.
    const bool fma = __builtin_cpu_supports("fma") && __builtin_cpu_supports("avx");
    // One kernel build: its name for messages, whether it can run here, and its four in-place
    // passes.
    struct Build {
        const char* name;
        bool runs;
        InPlace analyse_rows, analyse_columns, synthesise_rows, synthesise_columns;
    };
// #ns turns the namespace into the build's name string.
#define BUILD(ns, runs)                                                                                      \
    Build {                                                                                                  \
#ns, runs, ns::analyse_rows, ns::analyse_columns, ns::synthesise_rows, ns::synthesise_columns        \
    }
    // The generic build always runs; the FMA build needs FMA and AVX; the AVX-512 build
    // additionally needs avx512f.
    const Build builds[] = {BUILD(kernels_generic, true), BUILD(kernels_fma, fma),
                            BUILD(kernels_avx512, fma && __builtin_cpu_supports("avx512f"))};
#undef BUILD
    // (widths that are a multiple of 16 let the column passes start their strips on a cache line)
    const int sizes[][2] = {{1, 1},   {1, 9},   {9, 1},    {2, 3},   {5, 9},   {33, 17},
                            {66, 70}, {81, 81}, {130, 67}, {300, 7}, {64, 40}, {176, 33}};
    // highpass, lowpass taps, up to the longest a file's table can give
    const int shapes[][2] = {{7, 9}, {9, 7}, {3, 5}, {1, 3}, {13, 11}, {5, 5}, {255, 253}};
    // Every size and filter shape, in both directions. The reference is computed once and then
    // compared against each runnable build and strip width.
    for (const auto& s : sizes)
        for (const auto& shape : shapes)
            for (bool synthesis : {false, true}) {
                // Only the 7/9 shape is tried for analysis. The other shapes (down to 1/3 and up
                // to 255/253 taps) are tried only for synthesis.
                if (!synthesis && (shape[0] != 7 || shape[1] != 9)) continue; // analysis has one fixed pair
                const std::vector<float> hi =
                    synthesis ? some_filter(shape[0], 1)
                              : std::vector<float>(kAnalysisHighpass, kAnalysisHighpass + 7);
                const std::vector<float> lo =
                    synthesis ? some_filter(shape[1], 2)
                              : std::vector<float>(kAnalysisLowpass, kAnalysisLowpass + 9);
                // `original` keeps the untouched plane so that each build starts from the same
                // input the reference used.
                std::vector<float> expected = random_plane(s[0], s[1]);
                const std::vector<float> original = expected;
                reference_walk(expected, s[0], s[1], hi.data(), shape[0], lo.data(), shape[1], synthesis);
                for (const Build& build : builds)
                    for (int strip : {filterbank_strip_columns(s[0]), 48}) {
                        // Builds the processor cannot run are skipped per iteration but keep their
                        // place in the list.
                        if (!build.runs) continue;
                        std::vector<float> plane = original;
                        in_place_walk(plane, s[0], s[1], hi.data(), shape[0], lo.data(), shape[1],
                                      synthesis ? build.synthesise_rows : build.analyse_rows,
                                      synthesis ? build.synthesise_columns : build.analyse_columns, synthesis,
                                      strip);
                        // Bit-exact comparison. The message names the size, direction, taps, build
                        // and strip width of the first mismatch.
                        ASSERT_EQ(std::memcmp(plane.data(), expected.data(), plane.size() * sizeof(float)), 0)
                            << s[0] << " x " << s[1] << (synthesis ? " synthesis " : " analysis ") << shape[0]
                            << "/" << shape[1] << " " << build.name << " strips of " << strip;
                    }
            }
}

// A thread keeps the terms of its last column pass for the next over lines of the same length;
// a pass with other filters of the same lengths takes its own.
TEST(FilterBank, APassWithOtherFiltersOfTheSameLengthsTakesThem) {
    // A 40×33 plane with two synthesis pairs of equal lengths (7 and 9) but different
    // coefficients, from seeds 3..6.
    const int w = 40, h = 33;
    const std::vector<float> original = random_plane(w, h);
    const std::vector<float> hi_a = some_filter(7, 3), lo_a = some_filter(9, 4);
    const std::vector<float> hi_b = some_filter(7, 5), lo_b = some_filter(9, 6);
    std::vector<float> expected(original.size());
    // Expected result: plain join_lets over columns (w lines of h samples, pitch 1, stride w, inv
    // 0) using only pair b.
    kernels_generic::join_lets(expected.data(), original.data(), w, h, 1, w, hi_b.data(), 7, lo_b.data(), 9,
                               0);
    // The same scratch buffer serves both calls below, so anything the first pass leaves there is
    // present for the second.
    std::vector<float> scratch(static_cast<size_t>(filterbank_scratch_floats(w, h)));
    const bool fma = __builtin_cpu_supports("fma") && __builtin_cpu_supports("avx");
    // When FMA is unavailable the generic pass simply runs twice.
    for (InPlace columns : {kernels_generic::synthesise_columns,
                            fma ? kernels_fma::synthesise_columns : kernels_generic::synthesise_columns}) {
        std::vector<float> first = original, plane = original;
        // This pass with pair a only prepares the state; its output is not checked.
        columns(first.data(), w, 0, w, h, hi_a.data(), 7, lo_a.data(), 9, 0, scratch.data(), 32);
        // The following pass with pair b must match the plain kernel exactly, not reuse pair a's
        // terms.
        columns(plane.data(), w, 0, w, h, hi_b.data(), 7, lo_b.data(), 9, 0, scratch.data(), 32);
        EXPECT_EQ(std::memcmp(plane.data(), expected.data(), plane.size() * sizeof(float)), 0);
    }
}

// Two threads share the root's passes and take the nodes below; the plane comes out the same as
// with one.
TEST(FilterBank, TwoThreadsGiveTheSamePlaneAsOne) {
    const SynthesisPair pair;
    // Sizes include a tall narrow plane of width 5.
    for (const auto& s : {std::pair{333, 517}, std::pair{97, 40}, std::pair{5, 300}}) {
        const auto [w, h] = s;
        wavelet_node wt[W_TREELEN];
        subband_rect qt[Q_TREELEN];
        build_wsq_trees(wt, W_TREELEN, qt, Q_TREELEN, w, h);
        std::vector<float> one = random_plane(w, h), two = one;
        // The added last argument is 1 here and 2 below; everything else is identical, and `two`
        // starts as a copy of `one`.
        ASSERT_EQ(
            wsq_decompose(one.data(), w, h, wt, W_TREELEN, kAnalysisHighpass, 7, kAnalysisLowpass, 9, 1), 0);
        ASSERT_EQ(
            wsq_decompose(two.data(), w, h, wt, W_TREELEN, kAnalysisHighpass, 7, kAnalysisLowpass, 9, 2), 0);
        // Checked after decomposition and again after reconstruction, so a difference cannot hide
        // by cancelling out.
        ASSERT_EQ(std::memcmp(one.data(), two.data(), one.size() * sizeof(float)), 0) << w << " x " << h;
        ASSERT_EQ(wsq_reconstruct(one.data(), w, h, wt, W_TREELEN, &pair.dtt, 1), 0);
        ASSERT_EQ(wsq_reconstruct(two.data(), w, h, wt, W_TREELEN, &pair.dtt, 2), 0);
        ASSERT_EQ(std::memcmp(one.data(), two.data(), one.size() * sizeof(float)), 0) << w << " x " << h;
    }
}

} // namespace

namespace {

// Quantization of rows: the vector build against the plain one, on values at and around the
// zero bin, the top of the range, zeros of both signs and values that are not numbers.
TEST(QuantizeRow, BothBuildsGiveTheSameValuesAndLargestMagnitude) {
    if (!__builtin_cpu_supports("fma") || !__builtin_cpu_supports("avx"))
        GTEST_SKIP() << "no fused multiply-add on this processor";
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> d(-3000.0f, 3000.0f);
    // qk = 4.5 / 1.2 = 3.75.
    const float zbin = 2.75f, qk = 4.5f / 1.2f;
    // Edge values: zeros of both signs, exactly ±zbin, the next float above zbin (and its
    // negative), ±1e9, a NaN and +infinity.
    std::vector<float> row{0.0f,
                           -0.0f,
                           zbin,
                           -zbin,
                           std::nextafter(zbin, 9.0f),
                           -std::nextafter(zbin, 9.0f),
                           1e9f,
                           -1e9f,
                           std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity()};
    // 5000 random samples in ±3000 make up the bulk of the row.
    for (int i = 0; i < 5000; i++)
        row.push_back(d(rng));
    // whole groups of samples inside the zero bin (its edges, zeros of both signs, a NaN among them)
    std::uniform_real_distribution<float> inside(-zbin, zbin);
    // i = 3, 19, 35 give -0, i = 7, 23, 39 give zbin, and i = 21 gives -zbin. The rest fall inside
    // the zero bin.
    for (int i = 0; i < 48; i++)
        row.push_back(i % 16 == 3 ? -0.0f : i % 16 == 7 ? zbin : i == 21 ? -zbin : inside(rng));
    // The row then holds 5058 samples, and index 5056, among the last group, becomes a NaN.
    row[row.size() - 2] = std::numeric_limits<float>::quiet_NaN();
    // the largest magnitude (the NaN passed over) is the same whichever way it is sought, also over
    // rectangles of short rows whose neighbours outside hold larger ones
    const int n = static_cast<int>(row.size());
    // Starting at index 9 leaves out ±1e9 and the first NaN but keeps +infinity, and both builds
    // must agree on the result.
    EXPECT_EQ(kernels_fma::max_magnitude_rect(row.data() + 9, 0, n - 9, 1, 0.0f),
              kernels_generic::max_magnitude_rect(row.data() + 9, 0, n - 9, 1, 0.0f));
    // Over the whole row the answer must be +infinity, larger than ±1e9, with the NaNs passed
    // over.
    EXPECT_EQ(kernels_fma::max_magnitude_rect(row.data(), 0, n, 1, 0.0f),
              std::numeric_limits<float>::infinity());
    // A 60-wide, 70-row block of values within ±750.
    std::vector<float> rect(60 * 70);
    for (float& x : rect)
        x = d(rng) / 4.0f;
    // Column 55 holds 1e6 in every row. All widths below are at most 55, so they cover only
    // columns 0..54.
    for (int r = 0; r < 70; r++)
        rect[static_cast<size_t>(r) * 60 + 55] = 1e6f; // outside every rectangle below
    // A NaN at row 3, column 4 lies inside every rectangle at least 5 wide with 4 or more rows.
    rect[60 * 3 + 4] = std::numeric_limits<float>::quiet_NaN();
    for (int width : {1, 7, 16, 17, 37, 55})
        for (int rows : {1, 2, 70}) {
            const float plain = kernels_generic::max_magnitude_rect(rect.data(), 60, width, rows, 0.5f);
            // Staying under 1000 shows the 1e6 column was never read, since every other sample is
            // within ±750.
            EXPECT_LT(plain, 1000.0f);
            EXPECT_EQ(kernels_fma::max_magnitude_rect(rect.data(), 60, width, rows, 0.5f), plain) << width;
            if (__builtin_cpu_supports("avx512f")) {
                EXPECT_EQ(kernels_avx512::max_magnitude_rect(rect.data(), 60, width, rows, 0.5f), plain)
                    << width;
            }
        }
    // the values, and the marks of the nonzero ones, for rows ending anywhere in a mask word
    for (int len : {n, n - 1, n - 7, n - 40, 64, 63, 9, 1}) {
        std::vector<float> fast(row.begin(), row.begin() + len), plain = fast;
        std::vector<std::uint64_t> fast_marks((static_cast<size_t>(len) + 63) / 64, ~0ull),
            plain_marks = fast_marks;
        kernels_fma::quantize_rows(fast.data(), 0, len, 1, zbin, qk, fast_marks.data());
        kernels_generic::quantize_rows(plain.data(), 0, len, 1, zbin, qk, plain_marks.data());
        EXPECT_EQ(std::memcmp(fast.data(), plain.data(), fast.size() * sizeof(float)), 0) << len;
        EXPECT_EQ(fast_marks, plain_marks) << len;
        // Bit i of the marks is set exactly when quantized sample i is nonzero.
        for (int i = 0; i < len; i++)
            ASSERT_EQ((plain_marks[static_cast<size_t>(i) / 64] >> (i % 64) & 1) != 0,
                      plain[static_cast<size_t>(i)] != 0.0f)
                << i;
        // Bits past the row's end must be zero. For len 9, bits 9..63 of the single word.
        if (len % 64 != 0) {
            EXPECT_EQ(plain_marks.back() >> (len % 64), 0u) << len;
        }
    }
    // several rows at once, pitch apart: each as on its own, its marks after the row before's, and
    // the samples between the rows left alone
    for (int rows_n : {67, 64, 5}) {
        // Rows are 70 floats apart. 67 samples need 2 mask words per row, while 64 and 5 need 1.
        const int pitch = 70, rows = 3, words = (rows_n + 63) / 64;
        std::vector<float> block(row.begin(), row.begin() + pitch * rows), fast = block;
        std::vector<std::uint64_t> fast_marks(static_cast<size_t>(words * rows), ~0ull);
        kernels_fma::quantize_rows(fast.data(), pitch, rows_n, rows, zbin, qk, fast_marks.data());
        // Each row must match the plain kernel run on that row alone, its marks starting at word r
        // × words.
        for (int r = 0; r < rows; r++) {
            std::vector<float> one(block.begin() + r * pitch, block.begin() + r * pitch + rows_n);
            std::vector<std::uint64_t> one_marks(static_cast<size_t>(words));
            kernels_generic::quantize_rows(one.data(), 0, rows_n, 1, zbin, qk, one_marks.data());
            EXPECT_EQ(std::memcmp(fast.data() + r * pitch, one.data(), one.size() * sizeof(float)), 0) << r;
            // The samples between rows_n and the next row's start must keep their original values.
            EXPECT_EQ(std::memcmp(fast.data() + r * pitch + rows_n, block.data() + r * pitch + rows_n,
                                  (pitch - rows_n) * sizeof(float)),
                      0)
                << r;
            for (int w = 0; w < words; w++)
                EXPECT_EQ(fast_marks[static_cast<size_t>(r * words + w)], one_marks[static_cast<size_t>(w)]);
        }
    }
    // The plain build over the whole row, checked at fixed points.
    std::vector<float> plain = row;
    std::vector<std::uint64_t> marks((row.size() + 63) / 64);
    kernels_generic::quantize_rows(plain.data(), 0, n, 1, zbin, qk, marks.data());
    // 1e9 comes out clamped to 65535, and -1e9 to -65535.
    EXPECT_EQ(plain[6], 65535.0f);
    EXPECT_EQ(plain[7], -65535.0f);
    // A sample exactly equal to zbin still quantizes to zero.
    EXPECT_EQ(plain[2], 0.0f);
}

} // namespace
