/*
 * Exercises the JPEG 2000 reader and writer through ReadJPEG2000ImageFromMemory and
 * WriteJPEG2000ImageToMemory. Files built by makeJpeg2000 show which depths and colour layouts are
 * accepted and how their samples become ARGB32 pixels. They also show which layouts are refused
 * with -1, which crafted headers are refused before the library reads them, and how JP2 resolution
 * boxes set dots per metre. The writing tests check signatures, lossless small pictures, the size
 * target from jpeg2000Rate, dropped alpha and empty outputs. Refused reads are compared against
 * sentinelPicture, and lastJpeg2000Error gives the reason for each failure.
 */
#include "jpeg2000.h"
#include "jpeg2000_fixtures.h"
#include "pillow.h"
#include "test_pictures.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace sulcara {
namespace {

using testing::Jpeg2000Fixture;
using testing::makeJpeg2000;

// Lets unique_ptr release the writer's output buffer with std::free.
struct FreeDeleter {
    void operator()(unsigned char* bytes) const { std::free(bytes); }
};

// Gives the reader's raw-pointer interface a QByteArray and returns the reader's status: 0 when it
// reads, -1 when it refuses.
int readInto(const QByteArray& bytes, QImage& bitmap, const char* format) {
    return ReadJPEG2000ImageFromMemory(reinterpret_cast<const unsigned char*>(bytes.constData()),
                                       static_cast<int>(bytes.size()), bitmap, format);
}

// Encodes picture in the given format and copies the output into a QByteArray. A nonzero status
// fails the calling test through EXPECT_EQ even when the caller also asks for it through status.
// If the writer leaves out null, an empty array comes back.
QByteArray write(const QImage& picture, const char* format, int* status = nullptr) {
    unsigned char* out = nullptr;
    int length = -1;
    const int result = WriteJPEG2000ImageToMemory(picture, &out, &length, format);
    // Taking ownership right after the call frees the buffer on every way out, and only after the
    // returned copy has been built.
    std::unique_ptr<unsigned char, FreeDeleter> owner(out);
    if (status) *status = result;
    EXPECT_EQ(result, 0) << lastJpeg2000Error();
    return out ? QByteArray(reinterpret_cast<const char*>(out), length) : QByteArray();
}

// A small picture in a colour no decode gives by chance, so comparing it with a fresh copy shows
// whether a refused read touched the caller's bitmap.
QImage sentinelPicture() {
    QImage picture(3, 2, QImage::Format_ARGB32);
    picture.fill(qRgba(1, 2, 3, 4));
    return picture;
}

// --- Reading: depths and colour layouts that are accepted -------------------------------------

struct GreyDepth {
    int precision;
    bool isSigned;
    OPJ_CODEC_FORMAT codec;
    // Maps a raw sample to the grey byte the reader must produce at this depth and signedness.
    int (*expectedByte)(int sample);
};

// Samples of 1 to 8 bits are the bytes themselves; deeper ones give their top 8 bits, rounded to
// the nearest and kept within 255; signed ones are first moved up by half their range.
constexpr GreyDepth kGreyDepths[] = {
    {8, false, OPJ_CODEC_JP2, [](int v) { return v; }},
    {8, false, OPJ_CODEC_J2K, [](int v) { return v; }},
    {4, false, OPJ_CODEC_J2K, [](int v) { return v; }},
    {1, false, OPJ_CODEC_J2K, [](int v) { return v; }},
    {10, false, OPJ_CODEC_JP2, [](int v) { return std::min(255, (v + 2) >> 2); }},
    {12, false, OPJ_CODEC_J2K, [](int v) { return std::min(255, (v + 8) >> 4); }},
    {16, false, OPJ_CODEC_J2K, [](int v) { return std::min(255, (v + 128) >> 8); }},
    {8, true, OPJ_CODEC_J2K, [](int v) { return v + 128; }},
    {12, true, OPJ_CODEC_JP2, [](int v) { return std::min(255, (v + 2048 + 8) >> 4); }},
};

class GreyJpeg2000 : public ::testing::TestWithParam<GreyDepth> {};

// Builds a one-component picture at the given depth, reads it back and checks every pixel against
// expectedByte.
TEST_P(GreyJpeg2000, PixelsFollowTheSamples) {
    const GreyDepth& depth = GetParam();
    Jpeg2000Fixture fixture;
    fixture.codec = depth.codec;
    // Only JP2 files carry a colour box, so the bare code stream stays unspecified.
    fixture.colourSpace = depth.codec == OPJ_CODEC_JP2 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_UNSPECIFIED;
    fixture.width = 19;
    fixture.height = 7;
    fixture.components = {{depth.precision, depth.isSigned, 1, 1}};
    // For 12-bit signed samples, limit is 4096 and lowest is -2048, so samples run from -2048 to
    // 2047.
    const int limit = 1 << depth.precision;
    const int lowest = depth.isSigned ? -limit / 2 : 0;
    // Every corner of the range shows up: the lowest and highest samples and the rounding edges.
    fixture.sample = [limit, lowest](int, int x, int y) {
        if (x == 0 && y == 0) return lowest;
        if (x == 1 && y == 0) return lowest + limit - 1;
        return lowest + (x * 3001 + y * 977) % limit;
    };
    const QByteArray bytes = makeJpeg2000(fixture);
    ASSERT_FALSE(bytes.isEmpty());

    QImage bitmap;
    ASSERT_EQ(readInto(bytes, bitmap, depth.codec == OPJ_CODEC_JP2 ? "jp2" : "jpc"), 0)
        << lastJpeg2000Error();
    ASSERT_EQ(bitmap.size(), QSize(19, 7));
    EXPECT_EQ(bitmap.format(), QImage::Format_ARGB32);
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 19; ++x) {
            // The expectation calls the same sample function that fed the encoder.
            const int b = depth.expectedByte(fixture.sample(0, x, y));
            ASSERT_EQ(bitmap.pixel(x, y), qRgba(b, b, b, 255)) << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, GreyJpeg2000, ::testing::ValuesIn(kGreyDepths),
                         [](const ::testing::TestParamInfo<GreyDepth>& param) {
                             // Names such as "12bitSignedJp2" or "8bitCodeStream" tell the cases
                             // apart.
                             return std::to_string(param.param.precision) + "bit" +
                                    (param.param.isSigned ? "Signed" : "") +
                                    (param.param.codec == OPJ_CODEC_JP2 ? "Jp2" : "CodeStream");
                         });

// A JP2 marked sRGB and an unmarked code stream, each with four components, both give red, green
// and blue from the first three components and alpha 255.
TEST(ReadJpeg2000, ColourComponentsBecomeRedGreenBlue) {
    for (const auto& [codec, colourSpace, format] :
         {std::tuple{OPJ_CODEC_JP2, OPJ_CLRSPC_SRGB, "jp2"},
          std::tuple{OPJ_CODEC_J2K, OPJ_CLRSPC_UNSPECIFIED, "jpc"}}) {
        Jpeg2000Fixture fixture;
        fixture.codec = codec;
        fixture.colourSpace = colourSpace;
        // assign(4, {}) gives four default 8-bit unsigned components at full resolution.
        fixture.components.assign(4, {}); // a fourth (alpha-like) component is ignored
        const QByteArray bytes = makeJpeg2000(fixture);
        QImage bitmap;
        ASSERT_EQ(readInto(bytes, bitmap, format), 0) << format << ": " << lastJpeg2000Error();
        EXPECT_EQ(bitmap.pixel(5, 3),
                  qRgba(fixture.sample(0, 5, 3), fixture.sample(1, 5, 3), fixture.sample(2, 5, 3), 255))
            << format;
    }
}

// With the colour box swapped for an ICC profile, a "GRAY" profile over one component gives equal
// R, G and B from component 0. An "RGB " profile over three components gives each channel from its
// own component.
TEST(ReadJpeg2000, IccProfileDecidesBetweenGreyAndColour) {
    Jpeg2000Fixture fixture;
    fixture.codec = OPJ_CODEC_JP2;
    fixture.colourSpace = OPJ_CLRSPC_SRGB; // replaced by the profile
    fixture.iccProfile = testing::iccProfileFor("GRAY");
    QImage bitmap;
    ASSERT_EQ(readInto(makeJpeg2000(fixture), bitmap, "jp2"), 0) << lastJpeg2000Error();
    EXPECT_EQ(bitmap.pixel(2, 1),
              qRgba(fixture.sample(0, 2, 1), fixture.sample(0, 2, 1), fixture.sample(0, 2, 1), 255));

    // The same fixture is reused; only the components and the profile change.
    fixture.components.assign(3, {});
    fixture.iccProfile = testing::iccProfileFor("RGB ");
    ASSERT_EQ(readInto(makeJpeg2000(fixture), bitmap, "jp2"), 0) << lastJpeg2000Error();
    EXPECT_EQ(bitmap.pixel(2, 1),
              qRgba(fixture.sample(0, 2, 1), fixture.sample(1, 2, 1), fixture.sample(2, 2, 1), 255));
}

// --- Reading: what is refused, leaving the caller's bitmap alone --------------------------------

struct Refusal {
    const char* name;
    Jpeg2000Fixture fixture;
    const char* format;
};

// Each case is a file OpenJPEG can build but the reader must refuse: YCbCr in a JP2, components
// with unequal sub-sampling, a single sub-sampled grey component, a CMYK profile, a code stream
// named "jp2", and a format name the reader does not know.
std::vector<Refusal> refusals() {
    std::vector<Refusal> cases;
    Jpeg2000Fixture ycbcr;
    ycbcr.codec = OPJ_CODEC_JP2;
    ycbcr.colourSpace = OPJ_CLRSPC_SYCC;
    ycbcr.components.assign(3, {});
    cases.push_back({"YCbCrJp2", ycbcr, "jp2"});

    Jpeg2000Fixture subSampled;
    // At the default 16 x 12 size, the two chroma grids are 8 x 6.
    subSampled.components = {{8, false, 1, 1}, {8, false, 2, 2}, {8, false, 2, 2}};
    cases.push_back({"SubSampledChroma", subSampled, "jpc"});

    Jpeg2000Fixture subSampledGrey;
    // A step of 2 across only gives an 8 x 12 grid for a 16 x 12 picture.
    subSampledGrey.components = {{8, false, 2, 1}};
    cases.push_back({"SubSampledGrey", subSampledGrey, "jpc"});

    Jpeg2000Fixture cmyk;
    cmyk.codec = OPJ_CODEC_JP2;
    cmyk.colourSpace = OPJ_CLRSPC_SRGB; // replaced by the profile
    cmyk.components.assign(4, {});
    cmyk.iccProfile = testing::iccProfileFor("CMYK");
    cases.push_back({"CmykIccProfile", cmyk, "jp2"});

    // The default fixture is a one-component J2K code stream that reads fine as "jpc"; only the
    // format name is wrong here.
    Jpeg2000Fixture greyAsCodeStream;
    cases.push_back({"CodeStreamReadAsJp2", greyAsCodeStream, "jp2"});
    cases.push_back({"UnknownFormatName", greyAsCodeStream, "png"});
    return cases;
}

class RefusedJpeg2000 : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusedJpeg2000, ReturnsMinusOneAndLeavesTheBitmap) {
    const QByteArray bytes = makeJpeg2000(GetParam().fixture);
    // A fixture OpenJPEG rejects is reported as a build failure, so an empty input cannot pass as
    // a refusal.
    ASSERT_FALSE(bytes.isEmpty()) << "OpenJPEG would not build the fixture";
    QImage bitmap = sentinelPicture();
    EXPECT_EQ(readInto(bytes, bitmap, GetParam().format), -1);
    EXPECT_EQ(bitmap, sentinelPicture());
    EXPECT_FALSE(lastJpeg2000Error().empty());
}

INSTANTIATE_TEST_SUITE_P(, RefusedJpeg2000, ::testing::ValuesIn(refusals()),
                         [](const ::testing::TestParamInfo<Refusal>& param) {
                             return std::string(param.param.name);
                         });

// Headers are read before the library sees them: one asking for thousands of tiles of a few pixels
// each (the library sets every one up while reading the header, a gigabyte for a file of a hundred
// bytes), for too many samples, or for high-throughput blocks (whose decoder ends the process on
// damaged data) in the main header or a tile-part header is refused unread; ordinary tiles pass.
TEST(ReadJpeg2000, HeadersTheLibraryMishandlesAreRefusedUnread) {
    // 80 x 60 in tiles of 16 x 32 gives 5 x 2 tiles, the bottom row only 28 high. Reading it and
    // checking the bottom-right pixel shows that ordinary tiling passes.
    Jpeg2000Fixture tiled;
    tiled.width = 80;
    tiled.height = 60;
    tiled.tileWidth = 16;
    tiled.tileHeight = 32;
    for (const OPJ_CODEC_FORMAT codec : {OPJ_CODEC_J2K, OPJ_CODEC_JP2}) {
        tiled.codec = codec;
        tiled.colourSpace = codec == OPJ_CODEC_JP2 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_UNSPECIFIED;
        const char* format = codec == OPJ_CODEC_JP2 ? "jp2" : "jpc";
        const QByteArray valid = makeJpeg2000(tiled);
        ASSERT_FALSE(valid.isEmpty());
        QImage bitmap;
        ASSERT_EQ(readInto(valid, bitmap, format), 0) << format << ": " << lastJpeg2000Error();
        EXPECT_EQ(bitmap.pixel(79, 59),
                  qRgba(tiled.sample(0, 79, 59), tiled.sample(0, 79, 59), tiled.sample(0, 79, 59), 255));

        // Each search starts from the previous hit. The SIZ search includes the two bytes before
        // that marker, so the offsets below count from the start of that pair.
        const qsizetype siz = valid.indexOf(QByteArray("\xFF\x4F\xFF\x51", 4));
        const qsizetype cod = valid.indexOf(QByteArray("\xFF\x52", 2), siz);
        const qsizetype sot = valid.indexOf(QByteArray("\xFF\x90", 2), cod);
        ASSERT_TRUE(siz >= 0 && cod > siz && sot > cod);
        // Reads a big-endian field of size bytes.
        const auto field = [](const QByteArray& bytes, qsizetype at, int size) {
            quint32 value = 0;
            for (int i = 0; i < size; ++i)
                value = value << 8 | static_cast<quint8>(bytes[at + i]);
            return value;
        };
        const auto setField = [](QByteArray& bytes, qsizetype at, quint32 value) {
            for (int i = 0; i < 4; ++i)
                bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
        };

        QByteArray tinyTiles = valid; // 80 x 60 tiles of one pixel
        // Tiles of one pixel each way give 80 x 60 = 4800 tiles.
        setField(tinyTiles, siz + 24, 1);
        setField(tinyTiles, siz + 28, 1);
        QByteArray tooTall = valid; // 80 x 2^31 samples
        // The height becomes 2^31 - 1 while the width stays 80.
        setField(tooTall, siz + 12, 0x7FFFFFFF);
        QByteArray mainHeader = valid; // the code-block style of the main COD segment
        // Setting this one bit in the main COD segment is enough for a refusal.
        mainHeader[cod + 12] = static_cast<char>(mainHeader[cod + 12] | 0x40);
        // The same COD segment in the first tile-part header, whose length grows by it.
        const QByteArray segment = mainHeader.mid(cod, 2 + field(valid, cod + 2, 2));
        QByteArray tilePartHeader = valid;
        // sot + 12 is just past the SOT segment, so the copy becomes the first segment of the
        // first tile-part header, while the main header stays as in valid. The tile-part length at
        // sot + 6 grows by the segment's size, so the tile still ends where its data ends.
        tilePartHeader.insert(sot + 12, segment);
        setField(tilePartHeader, sot + 6, field(valid, sot + 6, 4) + static_cast<quint32>(segment.size()));

        struct Case {
            const char* name;
            QByteArray bytes;
            const char* why;
        };
        // Each crafted file must fail with exactly this message, which shows which check caught
        // it.
        const Case cases[] = {
            {"tiny tiles", tinyTiles, "JPEG 2000 tiles too small"},
            {"too tall", tooTall, "JPEG 2000 picture too large"},
            {"main header", mainHeader, "JPEG 2000 high-throughput blocks are not supported"},
            {"tile-part header", tilePartHeader, "JPEG 2000 high-throughput blocks are not supported"},
        };
        for (const Case& c : cases) {
            // The bitmap is reset for each case, so one case's change cannot hide another's.
            bitmap = sentinelPicture();
            EXPECT_EQ(readInto(c.bytes, bitmap, format), -1) << format << ": " << c.name;
            EXPECT_EQ(lastJpeg2000Error(), c.why) << format << ": " << c.name;
            EXPECT_EQ(bitmap, sentinelPicture());
        }
    }
}

// Forty damaged copies per format. A read may succeed on damaged data, so the bitmap is checked
// only when the read fails.
TEST(ReadJpeg2000, DamagedDataNeverReachesOutsideTheBuffer) {
    QRandomGenerator random(7);
    for (const char* format : {"jp2", "jpc"}) {
        const QByteArray valid = write(testing::makePicture(40, 30), format);
        ASSERT_FALSE(valid.isEmpty());
        for (int round = 0; round < 40; ++round) {
            // bounded(n) stays below n, so a cut copy is always shorter than valid and may be
            // empty.
            QByteArray damaged = valid.left(random.bounded(static_cast<int>(valid.size())));
            // Even rounds drop the cut copy and overwrite four random bytes of a whole one
            // instead.
            if (round % 2 == 0) {
                damaged = valid;
                for (int flips = 0; flips < 4; ++flips)
                    damaged[random.bounded(static_cast<int>(damaged.size()))] =
                        static_cast<char>(random.bounded(256));
            }
            QImage bitmap = sentinelPicture();
            if (readInto(damaged, bitmap, format) != 0) {
                EXPECT_EQ(bitmap, sentinelPicture()) << format << " round " << round;
            }
        }
    }
    QImage bitmap = sentinelPicture();
    // A null buffer of length zero is refused and leaves the bitmap as it was.
    EXPECT_EQ(ReadJPEG2000ImageFromMemory(nullptr, 0, bitmap, "jp2"), -1);
    EXPECT_EQ(bitmap, sentinelPicture());
}

// --- Reading: the resolution a JP2 file records ----------------------------------------------

struct ResolutionBox {
    const char* type; // "resc" (capture) or "resd" (default display)
    // The four 16-bit values and the two exponents are written in this same order.
    quint16 verticalNumerator, verticalDenominator, horizontalNumerator, horizontalDenominator;
    qint8 verticalExponent, horizontalExponent;
};

// The JP2 file with a resolution superbox holding the boxes appended to its header box.
QByteArray withResolution(QByteArray jp2, const std::vector<ResolutionBox>& boxes) {
    const auto put32 = [](QByteArray& bytes, qsizetype at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
    };
    const auto get32 = [](const QByteArray& bytes, qsizetype at) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + at;
        return (quint32{p[0]} << 24) | (quint32{p[1]} << 16) | (quint32{p[2]} << 8) | p[3];
    };
    // The superbox starts with an 8-byte header whose length is filled in once every child has
    // been appended.
    QByteArray superbox(8, '\0');
    superbox.replace(4, 4, "res ");
    for (const ResolutionBox& box : boxes) {
        // Each child holds a 4-byte length, the type, four big-endian 16-bit values and two
        // exponent bytes, 18 bytes in all.
        QByteArray contents(4, '\0');
        contents += box.type;
        for (quint16 v : {box.verticalNumerator, box.verticalDenominator, box.horizontalNumerator,
                          box.horizontalDenominator}) {
            contents += static_cast<char>(v >> 8);
            contents += static_cast<char>(v & 0xFF);
        }
        contents += static_cast<char>(box.verticalExponent);
        contents += static_cast<char>(box.horizontalExponent);
        put32(contents, 0, static_cast<quint32>(contents.size()));
        superbox += contents;
    }
    // One child makes the superbox 26 bytes, two make it 44.
    put32(superbox, 0, static_cast<quint32>(superbox.size()));
    // header + headerLength is where jp2h ends, so the superbox becomes its last child, and jp2h's
    // length grows by the superbox's size.
    const qsizetype header = jp2.indexOf("jp2h") - 4;
    const quint32 headerLength = get32(jp2, header);
    jp2.insert(header + headerLength, superbox);
    put32(jp2, header, headerLength + static_cast<quint32>(superbox.size()));
    return jp2;
}

// The resolution is numerator / denominator × 10^exponent per metre. Horizontal 3937 × 10 gives
// 39370, and display 3937/2 × 10 gives 19685. Capture wins even when listed second: 39370/2 ×
// 10^-1 = 1968.5 gives 1969, not the display box's 1000. A zero denominator leaves the default.
TEST(ReadJpeg2000, ResolutionBoxGivesDotsPerMetre) {
    Jpeg2000Fixture fixture;
    fixture.codec = OPJ_CODEC_JP2;
    fixture.colourSpace = OPJ_CLRSPC_GRAY;
    // plain, read without boxes, supplies the default dots per metre and the pixels that every
    // case must match.
    QImage plain;
    ASSERT_EQ(readInto(makeJpeg2000(fixture), plain, "jp2"), 0) << lastJpeg2000Error();
    struct Case {
        const char* name;
        std::vector<ResolutionBox> boxes;
        int expectedX, expectedY; // 0: the picture's default
    };
    const Case kCases[] = {
        {"500 ppi capture", {{"resc", 19685, 1, 19685, 1, 0, 0}}, 19685, 19685},
        {"1000 ppi across, 500 down", {{"resc", 19685, 1, 3937, 1, 0, 1}}, 39370, 19685},
        {"display only", {{"resd", 3937, 2, 3937, 2, 1, 1}}, 19685, 19685},
        {"capture before display",
         {{"resd", 1, 1, 1, 1, 3, 3}, {"resc", 39370, 2, 39370, 2, -1, -1}},
         1969,
         1969},
        {"zero denominator", {{"resc", 19685, 0, 19685, 0, 0, 0}}, 0, 0},
    };
    for (const Case& c : kCases) {
        QImage bitmap;
        ASSERT_EQ(readInto(withResolution(makeJpeg2000(fixture), c.boxes), bitmap, "jp2"), 0)
            << c.name << ": " << lastJpeg2000Error();
        EXPECT_EQ(bitmap.dotsPerMeterX(), c.expectedX ? c.expectedX : plain.dotsPerMeterX()) << c.name;
        EXPECT_EQ(bitmap.dotsPerMeterY(), c.expectedY ? c.expectedY : plain.dotsPerMeterY()) << c.name;
        EXPECT_EQ(bitmap, plain) << c.name;
    }
}

// --- Writing --------------------------------------------------------------------------------

TEST(Jpeg2000Rate, WholeSizeUpTo2500PixelsThenShrinking) {
    struct Case {
        int width, height;
        const char* options;
    };
    // Up to 2500 pixels (50 x 50, 2500 x 1) the rate is 1. From 51 x 50 = 2550 it drops below 1
    // and keeps falling slowly as the pictures grow.
    constexpr Case kCases[] = {
        {1, 1, "rate=1"},          {50, 50, "rate=1"},          {2500, 1, "rate=1"},
        {51, 50, "rate=0.480784"}, {500, 500, "rate=0.444815"}, {800, 750, "rate=0.444599"},
    };
    for (const Case& c : kCases) {
        char options[32];
        // %g prints six significant digits, so the comparison pins jpeg2000Rate to that precision.
        std::snprintf(options, sizeof options, "rate=%g", jpeg2000Rate(c.width, c.height));
        EXPECT_STREQ(options, c.options) << c.width << " x " << c.height;
    }
}

TEST(WriteJpeg2000, FilesStartWithTheirSignatures) {
    const QImage picture = testing::makePicture(30, 20);
    // A JP2 file starts with its 12-byte signature box, a code stream with its first two markers.
    EXPECT_TRUE(write(picture, "jp2").startsWith(QByteArray("\0\0\0\x0cjP  \r\n\x87\n", 12)));
    EXPECT_TRUE(write(picture, "jpc").startsWith(QByteArray("\xff\x4f\xff\x51", 4)));
}

// Sizes of at most 2500 pixels get rate 1, so random opaque pixels come back exactly, down to 1 x
// 1 and a one-pixel-wide column.
TEST(WriteJpeg2000, SmallPicturesAreKeptWhole) {
    for (const QSize size : {QSize(1, 1), QSize(3, 2), QSize(1, 300), QSize(50, 50)}) {
        QImage picture(size, QImage::Format_ARGB32);
        QRandomGenerator random(11);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                picture.setPixel(x, y, random.generate() | 0xFF000000u);
        for (const char* format : {"jp2", "jpc"}) {
            QImage decoded;
            ASSERT_EQ(readInto(write(picture, format), decoded, format), 0) << lastJpeg2000Error();
            EXPECT_EQ(testing::compareRgb(decoded, picture).maxAbs, 0)
                << size.width() << " x " << size.height() << " " << format;
        }
    }
}

// Random noise barely compresses, so the coded size should land near raw RGB size × rate. For 500
// x 500 that is 750000 × 0.444815 ≈ 333611 bytes, allowed from 80% to 102% of it.
TEST(WriteJpeg2000, LargerPicturesAimAtTheRateOfTheRawSize) {
    QImage noise(500, 500, QImage::Format_ARGB32);
    QRandomGenerator random(3);
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 500; ++x)
            noise.setPixel(x, y, random.generate() | 0xFF000000u);
    const double rawBytes = 500.0 * 500 * 3;
    const QByteArray coded = write(noise, "jpc");
    EXPECT_LE(coded.size(), rawBytes * jpeg2000Rate(500, 500) * 1.02);
    EXPECT_GE(coded.size(), rawBytes * jpeg2000Rate(500, 500) * 0.8);
}

// Pixels with alpha 60 and alpha 0 come back with their colour unchanged and alpha 255. At 200
// pixels the coding is lossless, so the values compare exactly.
TEST(WriteJpeg2000, AlphaIsDroppedAndTheResultIsOpaque) {
    QImage picture(20, 10, QImage::Format_ARGB32);
    picture.fill(qRgba(200, 100, 50, 60));
    picture.setPixel(3, 4, qRgba(10, 20, 30, 0));
    QImage decoded;
    ASSERT_EQ(readInto(write(picture, "jp2"), decoded, "jp2"), 0);
    EXPECT_EQ(decoded.pixel(0, 0), qRgba(200, 100, 50, 255));
    EXPECT_EQ(decoded.pixel(3, 4), qRgba(10, 20, 30, 255));
}

// 123 x 77 = 9471 pixels is past 2500, so the coding is lossy and a mean error of 2 is allowed.
TEST(WriteJpeg2000, ColourPictureKeepsItsSizeWithinTheCodingLoss) {
    const QImage picture = testing::makePicture(123, 77);
    for (const char* format : {"jp2", "jpc"}) {
        QImage decoded;
        ASSERT_EQ(readInto(write(picture, format), decoded, format), 0);
        EXPECT_EQ(decoded.size(), picture.size());
        EXPECT_LE(testing::compareRgb(decoded, picture).meanAbs, 2.0) << format;
    }
}

// An empty picture and an unknown format name both return -1. out and length start at 1 and 99 so
// that the test shows the writer resets them to null and 0.
TEST(WriteJpeg2000, NothingToEncodeHandsBackNothing) {
    for (const auto& [picture, format] :
         {std::pair{QImage(), "jp2"}, std::pair{testing::makePicture(4, 4), "png"}}) {
        // The pointer value 1 is only compared, never dereferenced.
        unsigned char* out = reinterpret_cast<unsigned char*>(1);
        int length = 99;
        EXPECT_EQ(WriteJPEG2000ImageToMemory(picture, &out, &length, format), -1);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(length, 0);
    }
}

} // namespace
} // namespace sulcara
