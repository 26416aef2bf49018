// What the writers put in a file besides the pixels: grey prints as 8-bit grey, colour pictures
// as colour, and the resolution a print records (or that it records none), read back by Pillow
// and by our own decoders, and carried through WSQ and back.
#include "fault_injection.h"
#include "picture_io.h"
#include "pillow.h"
#include "resolution.h"
#include "resolution_files.h"
#include "test_pictures.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace sulcara {
namespace {

using testing::compareRgb;

// Ridges like a print's: every pixel R = G = B, all opaque.
QImage greyPrint(int width = 90, int height = 70) {
    QImage picture(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int g =
                static_cast<int>(128 + 110 * std::sin(std::hypot(x - width / 2.0, y - height / 2.0) / 2.5));
            picture.setPixel(x, y, qRgba(g, g, g, 255));
        }
    }
    return picture;
}

QImage withPixel(QImage picture, QRgb pixel) {
    picture.setPixel(picture.width() / 2, picture.height() / 2, pixel);
    return picture;
}

QImage recordedAt(QImage picture, int ppi) {
    recordPpi(&picture, ppi);
    return picture;
}

QByteArray encoded(const QImage& picture, FileType type, const WsqSaveOptions& wsq = {}) {
    QByteArray bytes;
    QString error;
    EXPECT_TRUE(encodePicture(picture, type, wsq, &bytes, &error)) << error.toStdString();
    return bytes;
}

DecodedPicture decoded(const QByteArray& bytes, FileType type) {
    DecodedPicture picture;
    QString error;
    EXPECT_TRUE(decodePicture(bytes, QLatin1String(fileTypeRow(type).extension), &picture, &error))
        << error.toStdString();
    return picture;
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::optional<int> recordedPpi(const QImage& picture) {
    const std::optional<Resolution> resolution = recordedResolution(picture);
    return resolution ? std::optional<int>(resolution->ppi()) : std::nullopt;
}

class WrittenFile : public ::testing::Test {
  protected:
    QTemporaryDir folder;

    QString save(const QImage& picture, FileType type) {
        QString error, written;
        EXPECT_TRUE(savePictureToFile(picture, folder.filePath("out"), type, {}, &written, &error))
            << error.toStdString();
        return written;
    }

    testing::PillowView pillowView(const QString& path) {
        testing::PillowView view;
        QString error;
        EXPECT_TRUE(testing::describeWithPillow(path, &view, &error)) << error.toStdString();
        return view;
    }

    QImage pillowPixels(const QString& path) {
        QImage picture;
        QString error;
        EXPECT_TRUE(testing::readWithPillow(path, &picture, &error)) << error.toStdString();
        return picture;
    }
};

// ---- Grey and colour ----

struct GreyCase {
    FileType type;
    bool lossless;
};

constexpr GreyCase kTypesWithGrey[] = {
    {FileType::Png, true}, {FileType::Tif, true}, {FileType::Jpg, false},
    {FileType::Tga, true}, {FileType::Bmp, true},
};

class TypesWithGrey : public WrittenFile, public ::testing::WithParamInterface<GreyCase> {};

TEST_P(TypesWithGrey, GreyPrintIsWrittenAsEightBitGrey) {
    const QImage print = greyPrint();
    const QString path = save(print, GetParam().type);
    const testing::PillowView view = pillowView(path);
    EXPECT_EQ(view.mode, "L") << path.toStdString();
    const QImage back = pillowPixels(path);
    if (GetParam().lossless)
        EXPECT_EQ(compareRgb(back, print).maxAbs, 0);
    else
        EXPECT_LE(compareRgb(back, print).meanAbs, 4.0);
    if (GetParam().type == FileType::Tif) {
        EXPECT_EQ(view.compression, "tiff_adobe_deflate");
    }
    if (GetParam().type == FileType::Tga) {
        const QByteArray header = fileBytes(path).left(18);
        ASSERT_EQ(header.size(), 18);
        EXPECT_EQ(header[2], 3);  // uncompressed grey
        EXPECT_EQ(header[16], 8); // bits per pixel
    }
}

// A single coloured or see-through pixel makes the picture one that grey would change.
TEST_P(TypesWithGrey, ColourAndTransparentPicturesStayColour) {
    const QImage pictures[] = {testing::makePicture(90, 70),
                               withPixel(greyPrint(), qRgba(120, 121, 120, 255)),
                               withPixel(greyPrint(), qRgba(120, 120, 120, 128))};
    for (const QImage& picture : pictures) {
        const QString path = save(picture, GetParam().type);
        EXPECT_NE(pillowView(path).mode, "L");
        if (GetParam().lossless) {
            EXPECT_EQ(compareRgb(pillowPixels(path), picture).maxAbs, 0);
        }
    }
}

// A grey print that cannot be written whole (the file size limit stops it) leaves the file that
// was there as it was.
TEST_P(TypesWithGrey, FailedWriteKeepsTheOldFile) {
    const QString target =
        folder.filePath(QStringLiteral("out") + QLatin1String(fileTypeRow(GetParam().type).extension));
    const QByteArray before(4096, 'k');
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        ASSERT_EQ(old.write(before), before.size());
    }
    QString error;
    {
        const testing::FileSizeLimit limit(512);
        EXPECT_FALSE(savePictureToFile(recordedAt(greyPrint(200, 150), 500), folder.filePath("out"),
                                       GetParam().type, {}, nullptr, &error));
    }
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(fileBytes(target), before);
}

INSTANTIATE_TEST_SUITE_P(Writers, TypesWithGrey, ::testing::ValuesIn(kTypesWithGrey), [](const auto& test) {
    return std::string(fileTypeRow(test.param.type).extension + 1);
});

// The TIFF writer builds its file in memory: when that memory runs out, the save fails with a
// reason like any other, and nothing is handed back.
TEST(TiffWriter, RunningOutOfMemoryIsAFailureLikeAnyOther) {
    if (testing::kSanitizedBuild)
        GTEST_SKIP() << "the address sanitizer cannot run under an address-space limit";
    QImage noise(2000, 2000, QImage::Format_ARGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            row[x] = random.generate() | 0xFF000000u;
    }
    QByteArray bytes;
    QString error;
    {
        const testing::AddressSpaceLimit limit(qint64(8) << 20); // the file needs some 12 MB
        EXPECT_FALSE(encodePicture(noise, FileType::Tif, {}, &bytes, &error));
    }
    EXPECT_TRUE(error.contains(QLatin1String("not enough memory"))) << error.toStdString();
    EXPECT_TRUE(bytes.isEmpty());
}

// ---- Resolution ----

struct ResolutionCase {
    FileType type;
    bool hasRoom;    // the format can say a resolution
    bool weReadBack; // our decoder reads the type with its resolution
};

constexpr ResolutionCase kResolutionCases[] = {
    {FileType::Png, true, true},  {FileType::Tif, true, true},  {FileType::Jpg, true, true},
    {FileType::Bmp, true, true},  {FileType::Jp2, true, true},  {FileType::Jpc, false, true},
    {FileType::Gif, false, true}, {FileType::Tga, false, true},
};

class EveryResolutionCase : public WrittenFile, public ::testing::WithParamInterface<ResolutionCase> {};

TEST_P(EveryResolutionCase, RecordedResolutionIsWrittenWhereTheFormatHasRoom) {
    const ResolutionCase& c = GetParam();
    for (const int ppi : {500, 1000, 1313}) {
        const QString path = save(recordedAt(greyPrint(), ppi), c.type);
        const testing::PillowView view = pillowView(path);
        if (c.hasRoom) {
            ASSERT_TRUE(view.dpiX && view.dpiY) << ppi;
            EXPECT_NEAR(*view.dpiX, ppi, 0.01);
            EXPECT_NEAR(*view.dpiY, ppi, 0.01);
        } else {
            EXPECT_FALSE(view.dpiX) << "a format without room for a resolution says " << *view.dpiX;
        }
        if (c.weReadBack) {
            EXPECT_EQ(recordedPpi(decoded(fileBytes(path), c.type).picture),
                      c.hasRoom ? std::optional<int>(ppi) : std::nullopt);
        }
    }
    // Neither whole nor the same both ways: 482.625 by 533.476 pixels per inch.  Qt's JPEG writer
    // then gives whole dots per centimetre, which this Pillow does not read: our reader checks it.
    QImage odd = greyPrint();
    recordResolution(&odd, Resolution{19001, 21003});
    const QString path = save(odd, c.type);
    if (!c.hasRoom) return;
    std::optional<double> dpiX, dpiY;
    if (c.type == FileType::Jpg) {
        const std::optional<Resolution> read = resolutionInFile(fileBytes(path));
        ASSERT_TRUE(read);
        dpiX = read->dotsPerMeterX * 0.0254;
        dpiY = read->dotsPerMeterY * 0.0254;
    } else {
        const testing::PillowView view = pillowView(path);
        dpiX = view.dpiX;
        dpiY = view.dpiY;
    }
    ASSERT_TRUE(dpiX && dpiY);
    const double tolerance = c.type == FileType::Jpg ? 0.1 : 0.01;
    EXPECT_NEAR(*dpiX, 482.625, tolerance);
    EXPECT_NEAR(*dpiY, 533.476, tolerance);
}

TEST_P(EveryResolutionCase, NoneKnownIsWrittenAsNone) {
    const ResolutionCase& c = GetParam();
    for (const QImage& picture : {greyPrint(), testing::makePicture(90, 70)}) {
        const QString path = save(picture, c.type);
        const testing::PillowView view = pillowView(path);
        if (c.type == FileType::Bmp) {
            // Pillow turns a BMP's 0 pixels per metre ("not given") into 0 dpi.
            ASSERT_TRUE(view.dpiX && view.dpiY);
            EXPECT_EQ(*view.dpiX, 0);
            EXPECT_EQ(*view.dpiY, 0);
        } else {
            EXPECT_FALSE(view.dpiX) << "made-up resolution " << *view.dpiX;
        }
        if (c.type == FileType::Tif) {
            EXPECT_TRUE(view.aspectOnly);
        }
        if (c.weReadBack) {
            EXPECT_FALSE(recordedPpi(decoded(fileBytes(path), c.type).picture));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, EveryResolutionCase, ::testing::ValuesIn(kResolutionCases),
                         [](const auto& test) {
                             return std::string(fileTypeRow(test.param.type).extension + 1);
                         });

// WSQ -> each type that stores a resolution -> WSQ: the scan's resolution survives, a resolution
// asked for wins over it, and a picture without one becomes the usual 500 ppi.
TEST(ResolutionThroughWsq, SurvivesEveryTypeWithRoomForIt) {
    const DecodedPicture scan = decoded(encoded(greyPrint(), FileType::Wsq, {0.75, 1000, {}}), FileType::Wsq);
    ASSERT_EQ(scan.ppi, 1000);
    ASSERT_EQ(recordedPpi(scan.picture), 1000);
    for (const FileType type : {FileType::Png, FileType::Tif, FileType::Jpg, FileType::Bmp}) {
        SCOPED_TRACE(fileTypeRow(type).extension);
        const DecodedPicture between = decoded(encoded(scan.picture, type), type);
        EXPECT_EQ(recordedPpi(between.picture), 1000);
        EXPECT_EQ(decoded(encoded(between.picture, FileType::Wsq), FileType::Wsq).ppi, 1000);
        EXPECT_EQ(decoded(encoded(between.picture, FileType::Wsq, {0.75, 600, {}}), FileType::Wsq).ppi, 600);
    }
    const QImage unknown = decoded(encoded(greyPrint(), FileType::Png), FileType::Png).picture;
    EXPECT_EQ(decoded(encoded(unknown, FileType::Wsq), FileType::Wsq).ppi, 500);
}

// A WSQ file without a resolution of its own gives a picture without one.
TEST(ResolutionThroughWsq, NegativePpiIsNoResolution) {
    const DecodedPicture scan = decoded(encoded(greyPrint(), FileType::Wsq, {0.75, -1, {}}), FileType::Wsq);
    EXPECT_EQ(scan.ppi, -1);
    EXPECT_FALSE(recordedPpi(scan.picture));
}

// ---- Reading the fields ----

// Big-endian Exif in a JPEG without JFIF: 300 by 150 pixels per inch.
QByteArray jpegWithExifOnly() {
    const QByteArray tiff = QByteArray("MM\0*\0\0\0\x08", 8) +
                            QByteArray("\0\x03"                             // three entries
                                       "\x01\x1A\0\x05\0\0\0\x01\0\0\0\x32" // XResolution at 50
                                       "\x01\x1B\0\x05\0\0\0\x01\0\0\0\x3A" // YResolution at 58
                                       "\x01\x28\0\x03\0\0\0\x01\0\x02\0\0" // unit: inch
                                       "\0\0\0\0",                          // no next directory
                                       42) +
                            QByteArray("\0\0\x01\x2C\0\0\0\x01\0\0\0\x96\0\0\0\x01", 16);
    const QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    const int length = static_cast<int>(app1.size()) + 2;
    return QByteArray("\xFF\xD8\xFF\xE1", 4) + char(length >> 8) + char(length & 0xFF) + app1 +
           QByteArray("\xFF\xD9", 2);
}

TEST(ResolutionInFile, ReadsEveryFormOfTheFieldsAndNothingPastTheEnd) {
    const QImage print = recordedAt(greyPrint(20, 10), 500);
    const struct {
        QByteArray file;
        std::optional<int> ppiX, ppiY;
    } cases[] = {
        {encoded(print, FileType::Png), 500, 500},
        {encoded(print, FileType::Tif), 500, 500},
        {encoded(print, FileType::Jpg), 500, 500},
        {encoded(print, FileType::Bmp), 500, 500},
        {jpegWithExifOnly(), 300, 150},
        {encoded(greyPrint(20, 10), FileType::Png), {}, {}},
        {encoded(greyPrint(20, 10), FileType::Tif), {}, {}},
        {encoded(print, FileType::Gif), {}, {}},
    };
    for (const auto& c : cases) {
        const std::optional<Resolution> found = resolutionInFile(c.file);
        ASSERT_EQ(found.has_value(), c.ppiX.has_value()) << c.file.left(4).toHex().toStdString();
        if (found) {
            EXPECT_EQ((Resolution{found->dotsPerMeterY, 0}.ppi()), *c.ppiY);
            EXPECT_EQ(found->ppi(), *c.ppiX);
        }
        // Every cut-short copy is read without stepping outside it (the sanitizer build watches).
        for (qsizetype length = 0; length < c.file.size(); ++length)
            (void)resolutionInFile(QByteArray(c.file.constData(), length));
    }
}

} // namespace
} // namespace sulcara
