// Type-8 data in memory: the light/dark rule, both data forms with and without inversion, and the
// pixels the data does not reach.
#include "grp4.h"
#include "type8.h"

#include <QImage>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

using namespace sulcara::type8;

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;

QImage filledPicture(int width, int height, QRgb colour) {
    QImage picture(width, height, QImage::Format_ARGB32);
    picture.fill(colour);
    return picture;
}

// Left half black, right half white.
QImage halfBlackPicture(int width, int height) {
    QImage picture = filledPicture(width, height, kWhite);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x)
            picture.setPixel(x, y, kBlack);
    return picture;
}

// Black and white in an irregular pattern that reaches the last columns of every row.
QImage patternPicture(int width, int height) {
    // Row y always blackens column width - 1 - y % 3, so the last three columns get black in turn;
    // on 13 × 7 that is columns 12, 11, 10, 12, and so on.
    QImage picture = filledPicture(width, height, kWhite);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((x * 7 + y * 3) % 5 < 2 || x == width - 1 - y % 3) picture.setPixel(x, y, kBlack);
    return picture;
}

QImage invertedColours(QImage picture) {
    picture.invertPixels();
    return picture;
}

// Ints are cast to char so that values such as 0xFF can be written as plain numbers.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (const int value : values)
        out.append(static_cast<char>(value));
    return out;
}

// ---- The light/dark rule ----

struct ShadeCase {
    QRgb pixel;
    bool light;
    bool dark;
};

// The cases show the rule on the sum r + g + b: 383 or more is light, 381 or less is dark, and
// only 382 is neither; alpha is not counted.
constexpr ShadeCase kShadeCases[] = {
    {qRgb(128, 128, 128), true, false},     // grey splits at 128
    {qRgb(127, 127, 127), false, true},     //
    {qRgb(127, 127, 128), false, false},    // sum 382: neither
    {qRgb(255, 127, 0), false, false},      // sum 382 in colour
    {qRgb(255, 0, 128), true, false},       // sum 383
    {qRgba(200, 200, 200, 0), true, false}, // alpha is ignored
    {qRgba(10, 10, 10, 255), false, true},
};

TEST(Type8Shades, FollowTheSumOfTheChannels) {
    for (const ShadeCase& shade : kShadeCases) {
        EXPECT_EQ(isLight(shade.pixel), shade.light) << std::hex << shade.pixel;
        EXPECT_EQ(isDark(shade.pixel), shade.dark) << std::hex << shade.pixel;
    }
}

// A 382-sum grey is neither light nor dark. Raw data sets a bit only for light pixels, or only for
// dark ones when inverted, so it gets 0 both ways.
TEST(Type8Shades, TheMiddleShadeIsZeroInBothUncompressedPolarities) {
    const QImage middle = filledPicture(8, 1, qRgb(127, 127, 128));
    EXPECT_EQ(packPicture(middle, Compression::Uncompressed, false), bytes({0x00}));
    EXPECT_EQ(packPicture(middle, Compression::Uncompressed, true), bytes({0x00}));
    // The facsimile form codes it as not light.
    EXPECT_EQ(packPicture(middle, Compression::Facsimile, false), bytes({0xFF}));
    // Facsimile writes non-light as 1 when not inverted and as 0 when inverted, so the middle
    // shade is coded like black.
    EXPECT_EQ(packPicture(middle, Compression::Facsimile, true), bytes({0x00}));
}

// ---- Data bytes ----

TEST(Type8Encode, HalfBlackSixteenByTwoIsFourKnownBytes) {
    const EncodeResult plain = encodePicture(halfBlackPicture(16, 2), Compression::Uncompressed, false);
    ASSERT_TRUE(plain.error.isEmpty());
    EXPECT_EQ(plain.data, bytes({0x00, 0xFF, 0x00, 0xFF}));
    // Inversion swaps the bit meaning, so the black halves now become 0xFF.
    const EncodeResult inverted = encodePicture(halfBlackPicture(16, 2), Compression::Uncompressed, true);
    EXPECT_EQ(inverted.data, bytes({0xFF, 0x00, 0xFF, 0x00}));
}

TEST(Type8Encode, RowsOfAnOddWidthArePaddedWithZeroBits) {
    // A 10-pixel white row gives 0xFF for the first eight pixels and 0xC0 for the last two: two 1
    // bits, then six padding zeros.
    const EncodeResult white = encodePicture(filledPicture(10, 3, kWhite), Compression::Uncompressed, false);
    EXPECT_EQ(white.data, bytes({0xFF, 0xC0, 0xFF, 0xC0, 0xFF, 0xC0}));
}

TEST(Type8Encode, FacsimileIsTheGroup4StreamWithDarkAsOne) {
    // An all-white picture: every line a single vertical code, 8 lines + end-of-block in 4 bytes.
    EXPECT_EQ(encodePicture(filledPicture(16, 8, kWhite), Compression::Facsimile, false).data,
              bytes({0xFF, 0x00, 0x10, 0x01}));
    // All black with inversion gives the very same bytes as all white without it, so inversion is
    // applied to the raster before Group 4 coding.
    EXPECT_EQ(encodePicture(filledPicture(16, 8, kBlack), Compression::Facsimile, true).data,
              bytes({0xFF, 0x00, 0x10, 0x01}));
}

TEST(Type8Encode, AWorstCasePictureFitsItsStream) {
    // A checkerboard codes at 3 bits a pixel, more than a buffer of twice the raster holds.
    QImage checkerboard = filledPicture(64, 64, kWhite);
    // Even rows start the black pixels at x = 1 and odd rows at x = 0, so no two neighbours,
    // across or down, share a colour.
    for (int y = 0; y < 64; ++y)
        for (int x = (y + 1) % 2; x < 64; x += 2)
            checkerboard.setPixel(x, y, kBlack);
    const EncodeResult coded = encodePicture(checkerboard, Compression::Facsimile, false);
    ASSERT_TRUE(coded.error.isEmpty()) << coded.error.toStdString();
    // Above 1024 bytes, which is twice the 512-byte raster, so passing shows the stream was not
    // cut at that size.
    EXPECT_GT(coded.data.size(), 2 * 64 * 64 / 8);
    const DecodeResult decoded = decodePicture(coded.data, 64, 64, Compression::Facsimile, false);
    EXPECT_EQ(decoded.picture, checkerboard);
}

TEST(Type8Encode, AnEmptyPictureIsRefused) {
    // An empty picture is refused with the same message as a missing size.
    const EncodeResult result = encodePicture(QImage(), Compression::Uncompressed, false);
    EXPECT_TRUE(result.data.isEmpty());
    EXPECT_EQ(result.error, "Error: Please enter image width and height.");
}

// ---- Round trips ----

struct PictureCase {
    const char* name;
    // A factory rather than a stored image, so each test builds its own picture when it runs.
    std::function<QImage()> make;
};

// Test lists show the case name rather than the bytes of the case.
void PrintTo(const PictureCase& value, std::ostream* out) {
    *out << value.name;
}

// 203 is 25 × 8 + 3, and 13 is 8 + 5, so these rows end in partial bytes; 1 × 5 leaves seven
// padding bits in every row.
const PictureCase kPictureCases[] = {
    {"HalfBlack16x2", [] { return halfBlackPicture(16, 2); }},
    {"Pattern8x8", [] { return patternPicture(8, 8); }},
    // Widths that are not a multiple of 8: the last columns must come back as they were.
    {"Pattern13x7", [] { return patternPicture(13, 7); }},
    {"Pattern1x5", [] { return patternPicture(1, 5); }},
    {"Pattern203x61", [] { return patternPicture(203, 61); }},
    {"Black9x3", [] { return filledPicture(9, 3, kBlack); }},
};

// 6 pictures × 2 forms × 2 polarities instantiate 24 tests.
class Type8RoundTrip : public testing::TestWithParam<std::tuple<PictureCase, Compression, bool>> {};

TEST_P(Type8RoundTrip, ReadsBackTheSamePicture) {
    const auto& [pictureCase, compression, invert] = GetParam();
    const QImage picture = pictureCase.make();
    const EncodeResult encoded = encodePicture(picture, compression, invert);
    ASSERT_TRUE(encoded.error.isEmpty()) << encoded.error.toStdString();

    const DecodeResult same =
        decodePicture(encoded.data, picture.width(), picture.height(), compression, invert);
    ASSERT_TRUE(same.error.isEmpty()) << same.error.toStdString();
    EXPECT_EQ(same.picture, picture);
    // Read with the other polarity, the colours come back reversed.
    const DecodeResult other =
        decodePicture(encoded.data, picture.width(), picture.height(), compression, !invert);
    EXPECT_EQ(other.picture, invertedColours(picture));
}

INSTANTIATE_TEST_SUITE_P(Pictures, Type8RoundTrip,
                         testing::Combine(testing::ValuesIn(kPictureCases),
                                          testing::Values(Compression::Uncompressed, Compression::Facsimile),
                                          testing::Bool()),
                         [](const auto& test_info) {
                             // Names look like Pattern13x7FacsimileInverted; the non-inverted form
                             // gets no suffix.
                             return std::string(std::get<0>(test_info.param).name) +
                                    (std::get<1>(test_info.param) == Compression::Facsimile ? "Facsimile"
                                                                                            : "Raw") +
                                    (std::get<2>(test_info.param) ? "Inverted" : "");
                         });

// ---- Data that ends early ----

TEST(Type8Decode, ShortUncompressedDataLeavesTheRestWhite) {
    // 16 x 3 with one and a half rows of black data.
    for (const bool invert : {false, true}) {
        // With inversion, 1 bits are black. Three bytes are 24 bits: row 0 full, the first 8
        // pixels of row 1, and nothing of row 2.
        const QByteArray data = invert ? bytes({0xFF, 0xFF, 0xFF}) : bytes({0x00, 0x00, 0x00});
        const DecodeResult result = decodePicture(data, 16, 3, Compression::Uncompressed, invert);
        ASSERT_TRUE(result.error.isEmpty());
        // Pixels the data never reaches are white in both polarities, not the colour of a 0 bit.
        QImage expected = filledPicture(16, 3, kWhite);
        for (int x = 0; x < 16; ++x)
            expected.setPixel(x, 0, kBlack);
        for (int x = 0; x < 8; ++x)
            expected.setPixel(x, 1, kBlack);
        EXPECT_EQ(result.picture, expected) << "invert " << invert;
    }
}

TEST(Type8Decode, FacsimileThatEndsEarlyLeavesTheRestWhite) {
    // Line 1 all black, then line 2 stops after white 2, black 3: end-of-block.
    const QByteArray stream = bytes({0x26, 0xA0, 0xB9, 0x78, 0x00, 0x40, 0x04});
    for (const bool invert : {false, true}) {
        const DecodeResult result = decodePicture(stream, 16, 4, Compression::Facsimile, invert);
        ASSERT_TRUE(result.error.isEmpty()) << result.error.toStdString();
        QImage expected = filledPicture(16, 4, kWhite);
        // Ink and paper swap with inversion, but the unreached part of row 1 and rows 2 and 3 stay
        // white either way.
        const QRgb ink = invert ? kWhite : kBlack;
        const QRgb paper = invert ? kBlack : kWhite;
        for (int x = 0; x < 16; ++x)
            expected.setPixel(x, 0, ink);
        for (int x = 0; x < 5; ++x)
            expected.setPixel(x, 1, x < 2 ? paper : ink);
        EXPECT_EQ(result.picture, expected) << "invert " << invert;
    }
}

TEST(Type8Decode, CorruptFacsimileIsAnError) {
    const DecodeResult result =
        decodePicture(bytes({0x20, 0x00, 0xFF}), 16, 4, Compression::Facsimile, false);
    // Corrupt data yields a null picture, with no partly decoded rows.
    EXPECT_TRUE(result.picture.isNull());
    EXPECT_TRUE(result.error.startsWith("Error: the Group 4 data is corrupt")) << result.error.toStdString();
}

TEST(Type8Decode, RefusesMissingAndHugeSizes) {
    EXPECT_EQ(decodePicture(bytes({0}), 0, 5, Compression::Uncompressed, false).error,
              "Error: Please enter image width and height.");
    // 100000 × 100000 is 10^10 pixels; the decoder gives back a null picture instead.
    EXPECT_TRUE(decodePicture(bytes({0}), 100000, 100000, Compression::Facsimile, false).picture.isNull());
}

TEST(Type8Names, CompressionNamesForTheStatusLine) {
    EXPECT_EQ(compressionName(0), "Uncompressed");
    EXPECT_EQ(compressionName(1), "ANSI/EIA-538-1988 facsimile compression");
    // Every code other than 0 is named as the facsimile form, even -1.
    EXPECT_EQ(compressionName(-1), "ANSI/EIA-538-1988 facsimile compression");
}

} // namespace
