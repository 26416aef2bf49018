// Exact codings of small rasters, and round trips through our own compressor and decompressor.
#include "g4_test_raster.h"
#include "grp4.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// A one-line raster: white up to first_black, black from there to the end.
TestRaster white_then_black(int width, int first_black) {
    TestRaster raster(width, 1);
    for (int x = first_black; x < width; ++x)
        raster.set(x, 0, true);
    return raster;
}

struct ExactCase {
    const char* name;
    std::function<TestRaster()> raster;
    std::string bits;
};

// Test lists show the case name rather than the bytes of the case.
void PrintTo(const ExactCase& value, std::ostream* out) {
    *out << value.name;
}

const ExactCase kExactCases[] = {
    // Each all-white line is one vertical code: 8 lines and the end-of-block code fill 4 bytes.
    {"AllWhiteEightLines", [] { return TestRaster(16, 8); }, repeat("1", 8) + kEofb},
    // 16 + 24 bits are whole bytes: the completion adds nothing.
    {"AllWhiteSixteenLines", [] { return TestRaster(16, 16); }, repeat("1", 16) + kEofb},
    // Horizontal mode, white run 0, black run of the whole width.
    {"AllBlackLine", [] { return filled_raster(16, 1, true); }, "001 00110101 0000010111" + kEofb},
    {"BlackRun2560", [] { return filled_raster(2560, 1, true); },
     "001 00110101 000000011111 0000110111" + kEofb},
    {"BlackRun2561", [] { return filled_raster(2561, 1, true); }, "001 00110101 000000011111 010" + kEofb},
    {"WhiteRun2560", [] { return white_then_black(2600, 2560); },
     "001 000000011111 00110101 000001101100" + kEofb},
    // 5200 = 2 x 2560 + 64 + 16.
    {"BlackRun5200", [] { return filled_raster(5200, 1, true); },
     "001 00110101 000000011111 000000011111 0000001111 0000010111" + kEofb},
    // A width that is not a multiple of 8: the black pixel at x = 9 sits in the partial last byte
    // (vertical a1 = b1 - 1, then vertical a1 = b1 to the end of the line).
    {"LastPixelsOfOddWidth", [] { return white_then_black(10, 9); }, "010 1" + kEofb},
};

class Grp4ExactCoding : public testing::TestWithParam<ExactCase> {};

TEST_P(Grp4ExactCoding, CodesToTheExpectedBitsAndBack) {
    const TestRaster raster = GetParam().raster();
    const std::vector<unsigned char> expected = pack_bit_string(GetParam().bits);
    EXPECT_EQ(grp4_encode(raster), expected);

    TestRaster decoded(raster.width, raster.height);
    ASSERT_EQ(grp4_decode(expected, decoded), GRP4_OK);
    EXPECT_EQ(decoded, raster);
}

INSTANTIATE_TEST_SUITE_P(Examples, Grp4ExactCoding, testing::ValuesIn(kExactCases),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(Grp4Coding, AllWhiteEightLinesIsFourKnownBytes) {
    const std::vector<unsigned char> expected = {0xFF, 0x00, 0x10, 0x01};
    EXPECT_EQ(grp4_encode(TestRaster(16, 8)), expected);
}

TEST(Grp4Decoding, EndOfBlockAloneWritesNothingAndReportsTheRasterSize) {
    const std::vector<unsigned char> stream = pack_bit_string(kEofb);
    std::vector<unsigned char> raster(3 * 5, 0xA5);
    int length = 0;
    ASSERT_EQ(grp4deco_grp4decomp(stream.data(), 3, 20, 5, raster.data(), &length), GRP4_OK);
    EXPECT_EQ(length, 15);
    EXPECT_EQ(raster, std::vector<unsigned char>(15, 0xA5));
}

TEST(Grp4Decoding, EndOfBlockInsideALineLeavesTheRestOfTheLineAsItWas) {
    // Horizontal: white 2, black 2; then the end-of-block code.
    const std::vector<unsigned char> stream = pack_bit_string("001 0111 11" + kEofb);
    std::vector<unsigned char> raster(2 * 2, 0xA5);
    int length = 0;
    ASSERT_EQ(
        grp4deco_grp4decomp(stream.data(), static_cast<int>(stream.size()), 16, 2, raster.data(), &length),
        GRP4_OK);
    // 0xA5 = 1010 0101: the first four pixels become 0011.
    EXPECT_EQ(raster, (std::vector<unsigned char>{0x35, 0xA5, 0xA5, 0xA5}));
}

TEST(Grp4Decoding, MissingEndOfBlockIsAcceptedOnlyAfterTheLastLine) {
    const std::vector<unsigned char> two_white_lines = pack_bit_string("11");
    TestRaster two(16, 2);
    EXPECT_EQ(grp4_decode(two_white_lines, two), GRP4_OK);
    TestRaster three(16, 3);
    EXPECT_EQ(grp4_decode(two_white_lines, three), GRP4_ERR_TRUNCATED);
}

TEST(Grp4Decoding, EachCallStartsAfresh) {
    const TestRaster first = runs_raster(61, 40, 1, 30);
    const TestRaster second = noise_raster(61, 40, 2, 50);
    const std::vector<unsigned char> first_stream = grp4_encode(first);
    const std::vector<unsigned char> second_stream = grp4_encode(second);
    const std::vector<unsigned char> corrupt(first_stream.begin(), first_stream.begin() + 20);

    TestRaster decoded(61, 40);
    ASSERT_EQ(grp4_decode(first_stream, decoded), GRP4_OK);
    ASSERT_EQ(grp4_decode(second_stream, decoded), GRP4_OK);
    EXPECT_EQ(decoded, second);
    EXPECT_EQ(grp4_decode(corrupt, decoded), GRP4_ERR_TRUNCATED);
    ASSERT_EQ(grp4_decode(first_stream, decoded), GRP4_OK);
    EXPECT_EQ(decoded, first);
}

// ---- Round trips ----

struct RasterCase {
    const char* name;
    std::function<TestRaster(int width)> make;
};

// Test lists show the case name rather than the bytes of the case.
void PrintTo(const RasterCase& value, std::ostream* out) {
    *out << value.name;
}

const RasterCase kRasterCases[] = {
    {"White", [](int width) { return TestRaster(width, 9); }},
    {"Black", [](int width) { return filled_raster(width, 9, true); }},
    {"Noise", [](int width) { return noise_raster(width, 23, 7, 50); }},
    {"SparseNoise", [](int width) { return noise_raster(width, 23, 8, 3); }},
    {"Checkerboard", [](int width) { return checkerboard_raster(width, 12); }},
    {"Stripes", [](int width) { return stripes_raster(width, 12); }},
    {"ShortRuns", [](int width) { return runs_raster(width, 40, 9, 6); }},
    {"MediumRuns", [](int width) { return runs_raster(width, 40, 10, 90); }},
    {"LongRuns", [](int width) { return runs_raster(width, 20, 11, 6000); }},
};

constexpr int kWidths[] = {1, 2, 3, 7, 8, 9, 13, 16, 17, 63, 64, 65, 100, 1728, 1729, 2560, 2561, 2625, 6007};

class Grp4RoundTrip : public testing::TestWithParam<std::tuple<RasterCase, int>> {};

TEST_P(Grp4RoundTrip, DecodesToTheSameRaster) {
    const auto& [raster_case, width] = GetParam();
    const TestRaster raster = raster_case.make(width);
    const std::vector<unsigned char> stream = grp4_encode(raster);
    ASSERT_FALSE(stream.empty());
    TestRaster decoded(raster.width, raster.height);
    decoded.bits.assign(decoded.bits.size(), 0x5A); // every pixel must be written
    ASSERT_EQ(grp4_decode(stream, decoded), GRP4_OK);
    EXPECT_EQ(decoded, raster);
}

INSTANTIATE_TEST_SUITE_P(Rasters, Grp4RoundTrip,
                         testing::Combine(testing::ValuesIn(kRasterCases), testing::ValuesIn(kWidths)),
                         [](const auto& test_info) {
                             return std::string(std::get<0>(test_info.param).name) + "Width" +
                                    std::to_string(std::get<1>(test_info.param));
                         });

TEST(Grp4Coding, FillBitsOfTheLastByteDoNotReachTheStream) {
    for (const int width : {1, 5, 13, 1729}) {
        const TestRaster clean = runs_raster(width, 30, 3, 20);
        TestRaster dirty = clean;
        const int fill = dirty.row_bytes() * 8 - width;
        for (int y = 0; y < dirty.height && fill > 0; ++y)
            dirty.bits[static_cast<size_t>(y) * dirty.row_bytes() + dirty.row_bytes() - 1] |=
                static_cast<unsigned char>((1 << fill) - 1);
        EXPECT_EQ(grp4_encode(dirty), grp4_encode(clean)) << "width " << width;

        // Decoding clears them, whatever the buffer held.
        TestRaster decoded(width, 30);
        decoded.bits.assign(decoded.bits.size(), 0xFF);
        ASSERT_EQ(grp4_decode(grp4_encode(clean), decoded), GRP4_OK);
        EXPECT_EQ(decoded, clean) << "width " << width;
    }
}

} // namespace
