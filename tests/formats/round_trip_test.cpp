// Every file type written by us and read back by us, by Qt's own readers and by Pillow.
#include "picture_io.h"
#include "pillow.h"
#include "test_pictures.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace sulcara {
namespace {

using testing::compareRgb;
using testing::makePicture;

// Without these plugins the program cannot open or save ICNS, TIFF or TGA: say so instead of
// letting the round trips below fail obscurely.
TEST(QtImagePlugins, ReadersAndWritersThePipelinesRelyOnArePresent) {
    const QList<QByteArray> readers = QImageReader::supportedImageFormats();
    for (const char* format : {"bmp", "icns", "jpeg", "gif", "png", "tiff", "tga"}) {
        EXPECT_TRUE(readers.contains(format))
            << "Qt has no image reader for " << format << ": install qt6-image-formats-plugins";
    }
    const QList<QByteArray> writers = QImageWriter::supportedImageFormats();
    for (const char* format : {"bmp", "icns", "jpeg", "png", "tiff"}) {
        EXPECT_TRUE(writers.contains(format))
            << "Qt has no image writer for " << format << ": install qt6-image-formats-plugins";
    }
}

struct RoundTrip {
    FileType type;
    int width, height;
    bool fewColours;      // GIF holds 256 colours
    double meanAbsLimit;  // 0 for lossless formats
    const char* qtFormat; // the Qt reader that must read our file, or null
};

// WSQ at 0.75 bits per pixel and JPEG are visibly lossy on a picture this small; the limits still
// catch flipped, shifted or swapped pictures, which differ by tens of levels.
// ICNS stores square icons with power-of-two sides, so its picture is one.
constexpr RoundTrip kRoundTrips[] = {
    {FileType::Wsq, 96, 80, false, 7.0, nullptr}, {FileType::Bmp, 96, 80, false, 0, "bmp"},
    {FileType::Icns, 64, 64, false, 0, "icns"},   {FileType::Jpg, 96, 80, false, 3.0, "jpeg"},
    {FileType::Jp2, 96, 80, false, 1.5, nullptr}, {FileType::Jpc, 96, 80, false, 1.5, nullptr},
    {FileType::Gif, 96, 80, true, 0, "gif"},      {FileType::Png, 96, 80, false, 0, "png"},
    {FileType::Tif, 96, 80, false, 0, "tiff"},    {FileType::Tga, 96, 80, false, 0, "tga"},
};

class EveryFileType : public ::testing::TestWithParam<RoundTrip> {
  protected:
    // What the file should hold: WSQ keeps only the grey values.
    QImage expectedPicture(const QImage& original) const {
        if (GetParam().type != FileType::Wsq) return original;
        const std::vector<unsigned char> grey = greyRaster(original);
        return pictureFromGrey(grey.data(), original.width(), original.height());
    }

    void expectClose(const QImage& decoded, const QImage& expected, const char* reader) const {
        ASSERT_EQ(decoded.size(), expected.size()) << reader;
        const testing::Difference difference = compareRgb(decoded, expected);
        if (GetParam().meanAbsLimit == 0) {
            EXPECT_EQ(difference.maxAbs, 0) << reader;
        } else {
            EXPECT_LE(difference.meanAbs, GetParam().meanAbsLimit) << reader;
        }
    }

    QByteArray encode(const QImage& picture, const WsqSaveOptions& options = {}) const {
        QByteArray bytes;
        QString error;
        EXPECT_TRUE(encodePicture(picture, GetParam().type, options, &bytes, &error)) << error.toStdString();
        return bytes;
    }

    const char* extension() const { return fileTypeRow(GetParam().type).extension; }
};

TEST_P(EveryFileType, OurDecoderReadsWhatOurEncoderWrote) {
    const RoundTrip& trip = GetParam();
    const QImage original = makePicture(trip.width, trip.height, trip.fewColours);
    const QByteArray bytes = encode(original, {0.75, 500, "Veltrano"});
    ASSERT_FALSE(bytes.isEmpty());

    DecodedPicture decoded;
    QString error;
    ASSERT_TRUE(decodePicture(bytes, extension(), &decoded, &error)) << error.toStdString();
    EXPECT_EQ(decoded.picture.format(), QImage::Format_ARGB32);
    EXPECT_TRUE(testing::allOpaque(decoded.picture));
    EXPECT_EQ(decoded.width, trip.width);
    EXPECT_EQ(decoded.height, trip.height);
    EXPECT_EQ(decoded.isWsq, trip.type == FileType::Wsq);
    if (trip.type == FileType::Wsq) {
        EXPECT_EQ(decoded.ppi, 500);
        EXPECT_TRUE(decoded.comment.contains("Veltrano")) << decoded.comment.toStdString();
    }
    expectClose(decoded.picture, expectedPicture(original), "our decoder");
}

// WSQ (the first row) has no reader besides ours.
class EveryFileTypeButWsq : public EveryFileType {};

TEST_P(EveryFileTypeButWsq, QtAndPillowReadOurFile) {
    const RoundTrip& trip = GetParam();
    const QImage original = makePicture(trip.width, trip.height, trip.fewColours);
    QTemporaryDir folder;
    QString error, written;
    ASSERT_TRUE(savePictureToFile(original, folder.filePath("out"), trip.type, {}, &written, &error))
        << error.toStdString();
    ASSERT_EQ(written, folder.filePath("out") + extension());

    if (trip.qtFormat) {
        QImageReader reader(written, trip.qtFormat);
        reader.setAutoDetectImageFormat(false);
        const QImage byQt = reader.read();
        ASSERT_FALSE(byQt.isNull()) << "Qt cannot read our " << extension() << ": "
                                    << reader.errorString().toStdString();
        expectClose(byQt, original, "Qt");
    }
    QImage byPillow;
    ASSERT_TRUE(testing::readWithPillow(written, &byPillow, &error)) << error.toStdString();
    expectClose(byPillow, original, "Pillow");
}

std::string nameOf(const ::testing::TestParamInfo<RoundTrip>& param) {
    return std::string(fileTypeRow(param.param.type).extension + 1);
}

INSTANTIATE_TEST_SUITE_P(, EveryFileType, ::testing::ValuesIn(kRoundTrips), nameOf);
INSTANTIATE_TEST_SUITE_P(, EveryFileTypeButWsq,
                         ::testing::ValuesIn(std::begin(kRoundTrips) + 1, std::end(kRoundTrips)), nameOf);

TEST(WsqSave, BitRateChangesTheSizeAndResolutionIsRecorded) {
    const QImage picture = makePicture(128, 120);
    QByteArray low, high;
    QString error;
    ASSERT_TRUE(encodePicture(picture, FileType::Wsq, {0.75, 500, {}}, &low, &error)) << error.toStdString();
    ASSERT_TRUE(encodePicture(picture, FileType::Wsq, {2.25, 1000, {}}, &high, &error))
        << error.toStdString();
    EXPECT_LT(low.size(), high.size());
    DecodedPicture decoded;
    ASSERT_TRUE(decodePicture(high, ".wsq", &decoded, &error)) << error.toStdString();
    EXPECT_EQ(decoded.ppi, 1000);
}

TEST(DecodePicture, QtFormatsAreRecognisedByContentWhateverTheirExtension) {
    const QImage original = makePicture(20, 10);
    QByteArray png;
    QString error;
    ASSERT_TRUE(encodePicture(original, FileType::Png, {}, &png, &error));
    for (const char* extension : {".jpg", ".jpeg", ".PNG", ""}) {
        DecodedPicture decoded;
        ASSERT_TRUE(decodePicture(png, extension, &decoded, &error))
            << extension << ": " << error.toStdString();
        EXPECT_EQ(compareRgb(decoded.picture, original).maxAbs, 0) << extension;
    }
}

// A print copied from another system often carries an upper-case extension: it opens all the same.
TEST(DecodePicture, ExtensionsChooseTheDecoderWithoutRegardToCase) {
    QString error;
    QByteArray jp2, wsq;
    ASSERT_TRUE(encodePicture(makePicture(20, 10), FileType::Jp2, {}, &jp2, &error)) << error.toStdString();
    ASSERT_TRUE(encodePicture(makePicture(64, 64), FileType::Wsq, {}, &wsq, &error)) << error.toStdString();
    for (const auto& [bytes, extension] :
         {std::pair{jp2, ".jp2"}, {jp2, ".JP2"}, {wsq, ".wsq"}, {wsq, ".Wsq"}}) {
        DecodedPicture decoded;
        EXPECT_TRUE(decodePicture(bytes, extension, &decoded, &error))
            << extension << ": " << error.toStdString();
    }
}

} // namespace
} // namespace sulcara

namespace sulcara {
namespace {

// Real scans in the shared test data (TIFF with LZW and alpha, palette BMP, JPEG photos) open and
// survive a WSQ and a JPEG 2000 round trip with their size.  The small, nearly black-and-white
// ink scans are the hardest case for WSQ: at 2.25 bits per pixel they stay within about 11 levels.
TEST(RealFingerprints, OpenAndRoundTripThroughWsqAndJpeg2000) {
    const QDir folder(QStringLiteral(SULCARA_TESTDATA_DIR "/fingerprints"));
    const QStringList files = folder.entryList({"*.tif", "*.bmp", "*.jpg"}, QDir::Files, QDir::Name);
    if (files.isEmpty()) GTEST_SKIP() << "no sample fingerprints in " << SULCARA_TESTDATA_DIR;
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        DecodedPicture original;
        QString error;
        ASSERT_TRUE(loadPictureFromFile(folder.filePath(file), &original, &error)) << error.toStdString();
        ASSERT_FALSE(original.picture.isNull());
        for (const auto& [type, meanAbsLimit] :
             {std::pair{FileType::Wsq, 12.0}, std::pair{FileType::Jp2, 6.0}}) {
            QByteArray bytes;
            ASSERT_TRUE(encodePicture(original.picture, type, {2.25, 500, {}}, &bytes, &error))
                << error.toStdString();
            DecodedPicture decoded;
            ASSERT_TRUE(decodePicture(bytes, fileTypeRow(type).extension, &decoded, &error))
                << error.toStdString();
            QImage expected = original.picture;
            if (type == FileType::Wsq) {
                const std::vector<unsigned char> grey = greyRaster(original.picture);
                expected = pictureFromGrey(grey.data(), expected.width(), expected.height());
            }
            EXPECT_LE(compareRgb(decoded.picture, expected).meanAbs, meanAbsLimit)
                << fileTypeRow(type).extension;
        }
    }
}

} // namespace
} // namespace sulcara
