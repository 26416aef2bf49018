// Reading the files other programs write: deep JPEG 2000, every kind of TGA, 16-bit BMP, turned
// JPEG photos, icon sets, several pages, the other names of the types, and the libraries' own
// messages.  Variants are made here (by Pillow, OpenJPEG's tools or by hand) and compared with an
// independent decoder where there is one.
#include "file_types.h"
#include "library_messages.h"
#include "picture_io.h"
#include "picture_pipeline.h"
#include "pillow.h"
#include "resolution.h"
#include "stb_readers.h"
#include "test_pictures.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <tiffio.h>

namespace sulcara {
namespace {

using testing::compareRgb;
using testing::makePicture;

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

DecodedPicture decodeOrFail(const QByteArray& bytes, const QString& extension) {
    DecodedPicture decoded;
    QString error;
    EXPECT_TRUE(decodePicture(bytes, extension, &decoded, &error))
        << extension.toStdString() << ": " << error.toStdString();
    return decoded;
}

// Exact equality of every channel, alpha included.
void expectSamePixels(const QImage& ours, const QImage& theirs, const std::string& what) {
    ASSERT_EQ(ours.size(), theirs.size()) << what;
    const QImage a = ours.convertToFormat(QImage::Format_ARGB32);
    const QImage b = theirs.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            ASSERT_EQ(a.pixel(x, y), b.pixel(x, y)) << what << " at " << x << "," << y;
}

class PillowFiles : public ::testing::Test {
  protected:
    QTemporaryDir folder;
    QString pathOf(const QString& name) const { return folder.filePath(name); }

    // Runs the script with the path of name first; skips the test when Pillow is not there.
    QByteArray make(const char* script, const QString& name, const QStringList& arguments = {}) {
        QString error;
        if (!testing::runPillowScript(script, QStringList{pathOf(name)} + arguments, &error)) {
            ADD_FAILURE() << error.toStdString();
            return {};
        }
        return contentOf(pathOf(name));
    }

    QImage pillowRead(const QString& name) {
        QImage picture;
        QString error;
        EXPECT_TRUE(testing::readWithPillow(pathOf(name), &picture, &error)) << error.toStdString();
        return picture;
    }
};

// A picture whose rows, columns and channels all differ, with some transparency for the formats
// that keep it.
constexpr const char* kPillowPicture = R"(
from PIL import Image
def picture(mode):
    im = Image.new('RGBA', (37, 23))
    for y in range(23):
        for x in range(37):
            im.putpixel((x, y), (x * 6, y * 11, 255 - x * 3 - y * 2, 255 if x < 30 else 40 + x))
    return im.convert(mode)
)";

// --- TGA: all six image types and both origins ------------------------------------------------

struct TgaVariant {
    const char* name;
    const char* mode; // Pillow's mode: RGB, RGBA, L or P
    bool runLength;
    bool topLeft;
    int imageType; // what the file's header must say, so the case covers what it claims
};

constexpr TgaVariant kTgaVariants[] = {
    {"TrueColour", "RGB", false, false, 2},
    {"TrueColourRunLength", "RGB", true, false, 10},
    {"Grey", "L", false, false, 3},
    {"GreyRunLength", "L", true, false, 11},
    {"ColourMapped", "P", false, false, 1},
    {"ColourMappedRunLength", "P", true, false, 9},
    {"TopLeftOrigin", "RGB", false, true, 2},
    {"WithAlpha", "RGBA", false, false, 2},
    {"GreyTopLeftRunLength", "L", true, true, 11},
};

class TgaFiles : public PillowFiles, public ::testing::WithParamInterface<TgaVariant> {};

TEST_P(TgaFiles, OpenAsPillowReadsThem) {
    const TgaVariant& v = GetParam();
    const std::string script = std::string(kPillowPicture) + R"(
import sys
options = {}
if sys.argv[3] == '1': options['compression'] = 'tga_rle'
if sys.argv[4] == '1': options['orientation'] = 1
picture(sys.argv[2]).save(sys.argv[1], **options)
)";
    const QByteArray bytes = make(script.c_str(), QStringLiteral("variant.tga"),
                                  {v.mode, v.runLength ? "1" : "0", v.topLeft ? "1" : "0"});
    ASSERT_GT(bytes.size(), 18);
    ASSERT_EQ(bytes[2], v.imageType);
    ASSERT_EQ((bytes[17] & 0x20) != 0, v.topLeft);
    expectSamePixels(decodeOrFail(bytes, ".tga").picture, pillowRead("variant.tga"), v.name);
}

INSTANTIATE_TEST_SUITE_P(, TgaFiles, ::testing::ValuesIn(kTgaVariants),
                         [](const ::testing::TestParamInfo<TgaVariant>& p) {
                             return std::string(p.param.name);
                         });

// A plain TGA without the 2.0 footer, written by hand: 2 x 2, 24 bits, bottom row first.
TEST(TgaFile, WithoutFooterAndAnyExtensionCaseOpens) {
    QByteArray tga(18, '\0');
    tga[2] = 2;
    tga[12] = 2;
    tga[14] = 2;
    tga[16] = 24;
    // Bottom row: blue, green; top row: red, white (BGR order on disk).
    tga += QByteArray("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff", 12);
    for (const char* extension : {".tga", ".TGA"}) {
        const QImage picture = decodeOrFail(tga, extension).picture;
        ASSERT_EQ(picture.size(), QSize(2, 2)) << extension;
        EXPECT_EQ(picture.pixel(0, 0), qRgb(255, 0, 0));
        EXPECT_EQ(picture.pixel(1, 0), qRgb(255, 255, 255));
        EXPECT_EQ(picture.pixel(0, 1), qRgb(0, 0, 255));
        EXPECT_EQ(picture.pixel(1, 1), qRgb(0, 255, 0));
    }
    DecodedPicture decoded;
    QString error;
    EXPECT_FALSE(decodePicture(QByteArray(5, 'x'), ".tga", &decoded, &error));
    EXPECT_FALSE(error.isEmpty());

    // A cut file is refused rather than filled up with made-up pixels: plain, and run-length coded
    // with a header that asks for 16133 x 2053 pixels from a few dozen bytes, and a header cut
    // before its last byte that asks for 9217 x 6145.
    for (const QByteArray& cut :
         {tga.left(tga.size() - 1), QByteArray::fromHex("00000b000000000000000000053f0508208300000000ff"),
          QByteArray::fromHex("00000a5b3b000000000000000124011820")}) {
        error.clear();
        EXPECT_FALSE(decodePicture(cut, ".tga", &decoded, &error));
        EXPECT_EQ(error, QStringLiteral("the TGA file ends before its picture does"));
    }
}

// --- 16-bit BMP -----------------------------------------------------------------------------

// A 2 x 1 BMP of 16-bit pixels: masks given (BI_BITFIELDS) or the 5-5-5 default (BI_RGB).
QByteArray sixteenBitBmp(quint16 left, quint16 right, const quint32* masks) {
    const int dataOffset = 14 + 40 + (masks ? 12 : 0);
    QByteArray bmp(dataOffset + 4, '\0');
    auto* p = reinterpret_cast<uchar*>(bmp.data());
    p[0] = 'B';
    p[1] = 'M';
    qToLittleEndian<quint32>(static_cast<quint32>(bmp.size()), p + 2);
    qToLittleEndian<quint32>(static_cast<quint32>(dataOffset), p + 10);
    qToLittleEndian<quint32>(40, p + 14);
    qToLittleEndian<qint32>(2, p + 18);
    qToLittleEndian<qint32>(1, p + 22);
    qToLittleEndian<quint16>(1, p + 26);
    qToLittleEndian<quint16>(16, p + 28);
    qToLittleEndian<quint32>(masks ? 3 : 0, p + 30);
    if (masks)
        for (int i = 0; i < 3; ++i)
            qToLittleEndian<quint32>(masks[i], p + 54 + 4 * i);
    qToLittleEndian<quint16>(left, p + dataOffset);
    qToLittleEndian<quint16>(right, p + dataOffset + 2);
    return bmp;
}

// 5 and 6 bits widen by repeating their top bits: 31 is 255, 16 is 132, a 6-bit 32 is 130.
TEST(SixteenBitBmp, ChannelsWidenByRepeatingTheirTopBits) {
    constexpr quint32 k565[] = {0xF800, 0x07E0, 0x001F};
    constexpr quint32 k555[] = {0x7C00, 0x03E0, 0x001F};
    struct Case {
        const char* name;
        const quint32* masks;
        quint16 left, right;
        QRgb expectedLeft, expectedRight;
    };
    const Case kCases[] = {
        {"565 white and red", k565, 0xFFFF, 0xF800, qRgb(255, 255, 255), qRgb(255, 0, 0)},
        {"565 middle values", k565, (16 << 11) | (32 << 5) | 1, 0x07E0, qRgb(132, 130, 8), qRgb(0, 255, 0)},
        {"555 by default", nullptr, 0x7FFF, (16 << 10) | (1 << 5) | 30, qRgb(255, 255, 255),
         qRgb(132, 8, 247)},
        {"555 with masks", k555, 0x001F, 0x0000, qRgb(0, 0, 255), qRgb(0, 0, 0)},
    };
    for (const Case& c : kCases) {
        const QImage picture = decodeOrFail(sixteenBitBmp(c.left, c.right, c.masks), ".bmp").picture;
        ASSERT_EQ(picture.size(), QSize(2, 1)) << c.name;
        EXPECT_EQ(picture.pixel(0, 0), c.expectedLeft) << c.name;
        EXPECT_EQ(picture.pixel(1, 0), c.expectedRight) << c.name;
    }
}

// Cut files are refused before the decoder makes up their missing rows (a header can ask for
// millions of pixels from a few dozen bytes; the other readers then have their say); a last row
// without its padding still opens.
TEST(SixteenBitBmp, ACutFileIsRefusedButAMissingLastPaddingIsNot) {
    const QByteArray whole = sixteenBitBmp(0xFFFF, 0x0000, nullptr);
    QByteArray huge = whole;
    qToLittleEndian<qint32>(65535, huge.data() + 18);
    qToLittleEndian<qint32>(-1024, huge.data() + 22);
    for (const QByteArray& cut : {whole.left(whole.size() - 1), huge}) {
        QString error;
        EXPECT_TRUE(sulcara::readSixteenBitBmp(cut, &error).isNull());
        EXPECT_EQ(error, QStringLiteral("the BMP file ends before its picture does"));
    }
    QByteArray twoRowsOfOne = whole;
    qToLittleEndian<qint32>(1, twoRowsOfOne.data() + 18);
    qToLittleEndian<qint32>(2, twoRowsOfOne.data() + 22);
    twoRowsOfOne += QByteArray(2, '\0'); // first row 4 bytes with padding, last row 2 without
    EXPECT_EQ(decodeOrFail(twoRowsOfOne, ".bmp").picture.size(), QSize(1, 2));
}

// Bytes that start as a BMP file are not taken for a TGA file, whatever the name: this one asks
// for 8453 x 55045 pixels from 47 bytes and is refused by the BMP reader instead.
TEST(TgaFile, ABmpFileNamedTgaIsReadAsTheBmpItIs) {
    const QByteArray bmp =
        QByteArray::fromBase64("Qk1++f8AAABCAAAAAAAoAAAABSEAAPso//8BAAEAAAAAAAAEAAAAAAAAAAAAAQA=");
    QString error;
    EXPECT_TRUE(sulcara::readTga(bmp, &error).isNull());
    EXPECT_EQ(error, QStringLiteral("not a TGA picture this program reads (a BMP file)"));
    DecodedPicture decoded;
    EXPECT_FALSE(decodePicture(bmp, ".tga", &decoded, &error));
    QByteArray good = sixteenBitBmp(0xFFFF, 0x0000, nullptr);
    EXPECT_EQ(decodeOrFail(good, ".tga").picture.pixel(0, 0), qRgb(255, 255, 255));
}

// --- Orientation: JPEG's EXIF tag as TIFF's own --------------------------------------------

class TurnedFiles : public PillowFiles, public ::testing::WithParamInterface<int> {};

// Pillow turns the lossless picture itself (its orientation set in memory) and the JPEG file as
// it decodes it; ours must match both.
TEST_P(TurnedFiles, JpegAndTiffAreTurnedUprightAsPillowTurnsThem) {
    const std::string script = std::string(kPillowPicture) + R"(
import sys
from PIL import ImageOps
orientation = int(sys.argv[2])
exif = Image.Exif()
exif[0x0112] = orientation
base = picture('RGB')
base.save(sys.argv[1] + '.jpg', exif=exif, quality=95, dpi=(300, 600))
base.save(sys.argv[1] + '.tif', tiffinfo={274: orientation}, dpi=(300, 600))
ImageOps.exif_transpose(Image.open(sys.argv[1] + '.jpg')).save(sys.argv[1] + '.jpg.png')
turned = base.copy()
turned.getexif()[0x0112] = orientation
ImageOps.exif_transpose(turned).save(sys.argv[1] + '.tif.png')
)";
    make(script.c_str(), QStringLiteral("turned"), {QString::number(GetParam())});
    for (const char* suffix : {".jpg", ".tif"}) {
        const QImage ours = decodeOrFail(contentOf(pathOf("turned") + suffix), suffix).picture;
        const QImage upright(pathOf("turned") + suffix + ".png");
        ASSERT_EQ(ours.size(), upright.size()) << suffix;
        EXPECT_LE(compareRgb(ours, upright).maxAbs, 2) << suffix;
        // 300 across and 600 down in the file: a quarter turn swaps them.
        const std::optional<Resolution> resolution = recordedResolution(ours);
        ASSERT_TRUE(resolution) << suffix;
        const bool quarter = GetParam() >= 5;
        EXPECT_EQ(Resolution::fromPpi(quarter ? 600 : 300).dotsPerMeterX, resolution->dotsPerMeterX)
            << suffix;
        EXPECT_EQ(Resolution::fromPpi(quarter ? 300 : 600).dotsPerMeterX, resolution->dotsPerMeterY)
            << suffix;
    }
}

INSTANTIATE_TEST_SUITE_P(, TurnedFiles, ::testing::Values(1, 2, 3, 5, 6, 8));

// --- ICNS: the largest icon, and prints kept in proportion -----------------------------------

TEST_F(PillowFiles, IcnsOpensItsLargestIcon) {
    const std::string script = std::string(kPillowPicture) + R"(
import sys
picture('RGBA').resize((512, 512)).save(sys.argv[1])
)";
    const QByteArray bytes = make(script.c_str(), QStringLiteral("set.icns"));
    const QImage ours = decodeOrFail(bytes, ".icns").picture;
    const QImage pillows = pillowRead("set.icns");
    ASSERT_GE(pillows.width(), 512);
    expectSamePixels(ours, pillows, "largest icon");
}

TEST(IcnsSave, PrintSitsInProportionOnATransparentSquare) {
    struct Case {
        QSize print, content;
        int side;
        bool scaled;
    };
    const Case kCases[] = {
        {{832, 768}, {832, 768}, 1024, false},  {{20, 10}, {20, 10}, 32, false},
        {{256, 256}, {256, 256}, 256, false},   {{2000, 1000}, {1024, 512}, 1024, true},
        {{300, 3000}, {102, 1024}, 1024, true},
    };
    for (const Case& c : kCases) {
        const QImage print = makePicture(c.print.width(), c.print.height());
        QByteArray bytes;
        QString error;
        PictureWorkState work;
        const SaveResult saved = work.encode(print, FileType::Icns, {}, &bytes);
        ASSERT_TRUE(saved.saved()) << saved.reason.toStdString();
        EXPECT_EQ(saved.notice.contains(QStringLiteral("scaled down")), c.scaled) << c.print.width();
        const QImage icon = decodeOrFail(bytes, ".icns").picture;
        ASSERT_EQ(icon.size(), QSize(c.side, c.side)) << c.print.width();
        const int left = (c.side - c.content.width()) / 2, top = (c.side - c.content.height()) / 2;
        const QImage inside = icon.copy(left, top, c.content.width(), c.content.height());
        const QImage expected =
            c.scaled ? print.scaled(c.content, Qt::IgnoreAspectRatio, Qt::SmoothTransformation) : print;
        EXPECT_LE(compareRgb(inside, expected).maxAbs, c.scaled ? 1 : 0) << c.print.width();
        EXPECT_TRUE(testing::allOpaque(inside)) << c.print.width();
        if (left > 0) {
            EXPECT_EQ(qAlpha(icon.pixel(left - 1, c.side / 2)), 0) << c.print.width();
        }
        if (top > 0) {
            EXPECT_EQ(qAlpha(icon.pixel(c.side / 2, top - 1)), 0) << c.print.width();
        }
    }
}

// --- Several pages or frames: the first, and the information line says so ------------------

TEST_F(PillowFiles, FirstPageOrFrameOpensAndTheInformationLineSaysHowMany) {
    const char* script = R"(
import sys
from PIL import Image
frames = [Image.new('RGB', (20, 10), c) for c in [(250, 0, 0), (0, 250, 0), (0, 0, 250), (9, 9, 9)]]
frames[0].save(sys.argv[1] + '3.tif', save_all=True, append_images=frames[1:3])
frames[0].save(sys.argv[1] + '4.gif', save_all=True, append_images=frames[1:], duration=100, loop=0)
frames[1].save(sys.argv[1] + '1.tif')
frames[1].save(sys.argv[1] + '1.gif')
)";
    make(script, QStringLiteral("pages"));
    struct Case {
        const char* file;
        const char* line;
        QRgb first;
    };
    constexpr Case kCases[] = {
        {"pages3.tif", "Image info: width = 20, height = 10, page 1 of 3", qRgb(250, 0, 0)},
        {"pages4.gif", "Image info: width = 20, height = 10, frame 1 of 4", qRgb(250, 0, 0)},
        {"pages1.tif", "Image info: width = 20, height = 10", qRgb(0, 250, 0)},
        {"pages1.gif", "Image info: width = 20, height = 10", qRgb(0, 250, 0)},
    };
    for (const Case& c : kCases) {
        PictureWorkState work;
        const OpenResult opened = work.openFile(pathOf(c.file));
        ASSERT_TRUE(opened.opened()) << c.file << ": " << opened.reason.toStdString();
        EXPECT_EQ(opened.infoLine, QLatin1String(c.line));
        EXPECT_EQ(opened.picture.pixel(10, 5), c.first) << c.file;
    }
}

// --- The libraries' own messages -------------------------------------------------------------

TEST(LibraryMessages, KeptOnTheirThreadWhileAScopeLivesAndNestedScopesKeepTheirOwn) {
    LibraryMessages outer;
    qWarning("first");
    {
        LibraryMessages inner;
        TIFFWarning("module", "from %s", "libtiff");
        EXPECT_EQ(inner.all(), QStringList{QStringLiteral("from libtiff")});
    }
    qInfo("second\nline");
    EXPECT_EQ(outer.all(), (QStringList{QStringLiteral("first"), QStringLiteral("second line")}));
    EXPECT_EQ(outer.first(), QStringLiteral("first"));
}

QStringList printedMessages;

void recordMessage(QtMsgType, const QMessageLogContext&, const QString& message) {
    printedMessages << message;
}

QByteArray noisyPng() {
    QByteArray png;
    QString error;
    return encodePicture(makePicture(12, 8), FileType::Png, {}, &png, &error)
               ? testing::withBrokenTextChunk(png)
               : QByteArray();
}

TEST(LibraryMessages, ASuccessfulDecodePrintsNothingAndOtherMessagesStillReachTheProgramsHandler) {
    const QByteArray png = noisyPng();
    ASSERT_FALSE(png.isEmpty());
    printedMessages.clear();
    const QtMessageHandler before = qInstallMessageHandler(recordMessage);
    const QImage direct = QImage::fromData(png, "png"); // Qt's reader alone says what libpng says
    EXPECT_FALSE(direct.isNull());
    EXPECT_FALSE(printedMessages.isEmpty()) << "the fixture no longer makes libpng warn";
    printedMessages.clear();

    EXPECT_EQ(compareRgb(decodeOrFail(png, ".png").picture, makePicture(12, 8)).maxAbs, 0);
    EXPECT_EQ(printedMessages, QStringList());
    qWarning("after the decode");
    EXPECT_EQ(printedMessages, QStringList{QStringLiteral("after the decode")});
    qInstallMessageHandler(before);
}

TEST_F(PillowFiles, ReaderFailureGivesTheLibrarysReasonInOneLine) {
    const char* script = R"(
import sys
from PIL import Image
Image.new('F', (8, 8), 1.5).save(sys.argv[1])
)";
    const QByteArray bytes = make(script, QStringLiteral("float.tif"));
    DecodedPicture decoded;
    QString error;
    ASSERT_FALSE(decodePicture(bytes, ".tif", &decoded, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("32-bit samples"))) << error.toStdString();
    EXPECT_FALSE(error.contains(QLatin1Char('\n')));
}

// --- JPEG 2000 of any depth, compared with OpenJPEG's own decoder -----------------------------

struct DeepJpeg2000 {
    const char* name;
    int channels; // 1 grey (PGM), 3 RGB (PPM)
    int maxValue; // the netpbm file's maximum sample: 2^precision - 1
    const char* compressedAs;
    const char* openedAs; // the name the file is opened by, whatever it holds
};

constexpr DeepJpeg2000 kDeepJpeg2000[] = {
    {"Grey12Jp2", 1, 4095, ".jp2", ".jp2"},          {"Grey10CodeStream", 1, 1023, ".j2k", ".j2k"},
    {"Grey16Jp2", 1, 65535, ".jp2", ".jp2"},         {"Rgb16Jp2", 3, 65535, ".jp2", ".jp2"},
    {"Grey8AsJpf", 1, 255, ".jp2", ".jpf"},          {"Grey12AsJ2c", 1, 4095, ".j2k", ".j2c"},
    {"CodeStreamNamedJp2", 1, 4095, ".j2k", ".jp2"}, {"Jp2NamedJpc", 3, 4095, ".jp2", ".jpc"},
};

// A netpbm file (P5 grey or P6 RGB) whose samples sweep the whole range, extremes included.
QByteArray netpbm(int channels, int maxValue, int width, int height) {
    QByteArray file = QStringLiteral("P%1\n%2 %3\n%4\n")
                          .arg(channels == 1 ? 5 : 6)
                          .arg(width)
                          .arg(height)
                          .arg(maxValue)
                          .toLatin1();
    for (int i = 0; i < width * height * channels; ++i) {
        const int v = i == 0 ? 0 : i == 1 ? maxValue : static_cast<int>((i * 2654435761u) % (maxValue + 1u));
        if (maxValue > 255) file += static_cast<char>(v >> 8);
        file += static_cast<char>(v & 0xFF);
    }
    return file;
}

// The samples of a netpbm file (as OpenJPEG's decoder writes them, comment lines and all).
std::vector<int> netpbmSamples(const QByteArray& file, int* maxValue) {
    QList<QByteArray> fields;
    qsizetype at = 0;
    while (fields.size() < 4 && at < file.size()) {
        if (file[at] == '#') {
            at = file.indexOf('\n', at);
            if (at < 0) return {};
        } else if (!QChar::isSpace(static_cast<uchar>(file[at]))) {
            qsizetype end = at;
            while (end < file.size() && !QChar::isSpace(static_cast<uchar>(file[end])))
                ++end;
            fields << file.mid(at, end - at);
            at = end;
            continue;
        }
        ++at;
    }
    if (fields.size() < 4) return {};
    *maxValue = fields[3].toInt();
    ++at; // the single white space after the header
    std::vector<int> samples;
    const int bytes = *maxValue > 255 ? 2 : 1;
    for (; at + bytes <= file.size(); at += bytes) {
        const auto* p = reinterpret_cast<const uchar*>(file.constData()) + at;
        samples.push_back(bytes == 2 ? (p[0] << 8 | p[1]) : p[0]);
    }
    return samples;
}

class DeepJpeg2000Files : public ::testing::TestWithParam<DeepJpeg2000> {};

TEST_P(DeepJpeg2000Files, PixelsAreTheTopBitsOfOpenJpegsSamples) {
    const QString compress = QStandardPaths::findExecutable(QStringLiteral("opj_compress"));
    const QString decompress = QStandardPaths::findExecutable(QStringLiteral("opj_decompress"));
    if (compress.isEmpty() || decompress.isEmpty()) GTEST_SKIP() << "OpenJPEG's tools are not installed";
    const DeepJpeg2000& c = GetParam();
    QTemporaryDir folder;
    const QString source = folder.filePath(c.channels == 1 ? "in.pgm" : "in.ppm");
    const QString coded = folder.filePath(QStringLiteral("coded") + c.compressedAs);
    const QString decoded = folder.filePath(c.channels == 1 ? "out.pgm" : "out.ppm");
    constexpr int kWidth = 64, kHeight = 48; // the tool's six resolutions need 32 pixels
    ASSERT_TRUE(writeBytes(source, netpbm(c.channels, c.maxValue, kWidth, kHeight)));
    for (const auto& [tool, arguments] : {std::pair{compress, QStringList{"-i", source, "-o", coded}},
                                          std::pair{decompress, QStringList{"-i", coded, "-o", decoded}}}) {
        QProcess run;
        run.start(tool, arguments);
        ASSERT_TRUE(run.waitForFinished(60000) && run.exitCode() == 0)
            << tool.toStdString() << ": " << run.readAllStandardError().toStdString();
    }
    int maxValue = 0;
    const std::vector<int> samples = netpbmSamples(contentOf(decoded), &maxValue);
    ASSERT_EQ(samples.size(), static_cast<std::size_t>(kWidth * kHeight * c.channels));
    int shift = 0;
    while ((maxValue >> shift) > 255)
        ++shift;
    const auto expectedByte = [shift](int v) {
        return shift == 0 ? v : std::min(255, (v + (1 << (shift - 1))) >> shift);
    };

    const QImage ours = decodeOrFail(contentOf(coded), c.openedAs).picture;
    ASSERT_EQ(ours.size(), QSize(kWidth, kHeight));
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const std::size_t at = static_cast<std::size_t>(y * kWidth + x) * c.channels;
            const int r = expectedByte(samples[at]);
            const QRgb expected = c.channels == 1
                                      ? qRgb(r, r, r)
                                      : qRgb(r, expectedByte(samples[at + 1]), expectedByte(samples[at + 2]));
            ASSERT_EQ(ours.pixel(x, y), expected) << c.name << " at " << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, DeepJpeg2000Files, ::testing::ValuesIn(kDeepJpeg2000),
                         [](const ::testing::TestParamInfo<DeepJpeg2000>& p) {
                             return std::string(p.param.name);
                         });

// --- The other names of the types -------------------------------------------------------------

TEST(OtherExtensions, OpenAndSaveAsTheirRows) {
    struct Case {
        const char* extension;
        FileType type;
        QByteArray signature;
    };
    const Case kCases[] = {
        {".tiff", FileType::Tif, QByteArray("II*\0", 4)},
        {".jfif", FileType::Jpg, QByteArray("\xff\xd8\xff", 3)},
        {".j2k", FileType::Jpc, QByteArray("\xff\x4f\xff\x51", 4)},
        {".j2c", FileType::Jpc, QByteArray("\xff\x4f\xff\x51", 4)},
        {".jpf", FileType::Jp2, QByteArray("\0\0\0\x0cjP  ", 8)},
    };
    const QImage original = makePicture(96, 80);
    for (const Case& c : kCases) {
        EXPECT_EQ(fileTypeForExtension(QLatin1String(c.extension)), c.type) << c.extension;
        QByteArray bytes;
        QString error;
        ASSERT_TRUE(encodePicture(original, c.type, {}, &bytes, &error)) << error.toStdString();
        EXPECT_TRUE(bytes.startsWith(c.signature)) << c.extension;
        EXPECT_LE(compareRgb(decodeOrFail(bytes, c.extension).picture, original).meanAbs, 3.0) << c.extension;
    }
}

} // namespace
} // namespace sulcara
