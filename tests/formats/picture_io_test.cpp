/*
 * Checks the picture input and output layer: the truncated grey mean that greyRaster takes of each
 * pixel and its inverse pictureFromGrey, the information-line texts, file writes that leave either
 * the new file or the old one with nothing else behind, and the refusal of null pictures, garbage
 * bytes, missing files and oversized JPEGs. The AtomicWrite fixture gives each test an empty
 * temporary folder, so listing its files shows any leftover or wrongly named file. Each failure is
 * expected to give a nonempty reason and to leave its output untouched.
 */
#include "picture_io.h"
#include "test_pictures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace sulcara {
namespace {

// Each case sits in one column of row 0. Its grey is (r + g + b) / 3 truncated, so red 255 gives
// 85, (1 + 1 + 2) / 3 gives 1 and (200 + 100 + 1) / 3 gives 100. An alpha of 0 or 128 changes
// nothing.
TEST(GreyRaster, IntegerMeanOfTheThreeChannelsAlphaIgnored) {
    struct Case {
        QRgb pixel;
        unsigned char grey;
    };
    const Case kCases[] = {
        {qRgba(255, 0, 0, 255), 85}, {qRgba(1, 1, 2, 255), 1},   {qRgba(255, 255, 255, 255), 255},
        {qRgba(0, 0, 0, 255), 0},    {qRgba(10, 20, 30, 0), 20}, {qRgba(200, 100, 1, 128), 100},
    };
    QImage picture(static_cast<int>(std::size(kCases)), 2, QImage::Format_ARGB32);
    for (int x = 0; x < picture.width(); ++x) {
        picture.setPixel(x, 0, kCases[x].pixel);
        // An opaque black second row checks that the raster is laid out row after row, its values
        // starting at index size(kCases).
        picture.setPixel(x, 1, qRgba(0, 0, 0, 255));
    }
    const std::vector<unsigned char> grey = greyRaster(picture);
    ASSERT_EQ(grey.size(), std::size(kCases) * 2);
    for (std::size_t x = 0; x < std::size(kCases); ++x) {
        EXPECT_EQ(grey[x], kCases[x].grey) << "pixel " << x;
        EXPECT_EQ(grey[std::size(kCases) + x], 0) << "second row, pixel " << x;
    }
}

TEST(GreyRaster, ReadsEveryPixelFormatAsItsColours) {
    QImage rgb(3, 1, QImage::Format_RGB888);
    rgb.setPixel(0, 0, qRgb(30, 60, 90));
    rgb.setPixel(1, 0, qRgb(0, 0, 255));
    rgb.setPixel(2, 0, qRgb(9, 9, 9));
    // Read from a 24-bit format, (30 + 60 + 90) / 3 is 60 and (0 + 0 + 255) / 3 is 85.
    EXPECT_EQ(greyRaster(rgb), (std::vector<unsigned char>{60, 85, 9}));

    // Rows of 5 pixels are padded in an 8-bit picture; the formats read in place and those
    // converted first give the same raster.
    QImage colours(5, 3, QImage::Format_ARGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            colours.setPixel(x, y, qRgba(40 * x + y, 250 - 50 * y, 7 * x * y, 255));
    // The expected bytes come from each picture's own ARGB32 copy. The Grayscale8 variant is
    // therefore measured against its already grey pixels, not against the colours it was made
    // from.
    const QImage formats[] = {colours, colours.convertToFormat(QImage::Format_RGB32),
                              colours.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                              colours.convertToFormat(QImage::Format_Grayscale8)};
    for (const QImage& picture : formats) {
        const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
        std::vector<unsigned char> expected;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                const QRgb p = argb.pixel(x, y);
                expected.push_back(static_cast<unsigned char>((qRed(p) + qGreen(p) + qBlue(p)) / 3));
            }
        EXPECT_EQ(greyRaster(picture), expected) << "format " << picture.format();
    }
}

TEST(PictureFromGrey, OpaqueGreyPixelsInRowOrder) {
    const unsigned char grey[] = {0, 50, 100, 150, 200, 255};
    const QImage picture = pictureFromGrey(grey, 3, 2);
    ASSERT_EQ(picture.size(), QSize(3, 2));
    EXPECT_EQ(picture.format(), QImage::Format_ARGB32);
    // Index i lands at column i % 3 and row i / 3, so grey[4] is pixel (1, 1).
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(picture.pixel(i % 3, i / 3), qRgba(grey[i], grey[i], grey[i], 255)) << i;
    }
    // Because r, g and b are equal, the round trip through greyRaster gives back the same bytes.
    EXPECT_EQ(greyRaster(picture), std::vector<unsigned char>(std::begin(grey), std::end(grey)));
}

TEST(InfoLines, SizeAndWsqTexts) {
    EXPECT_EQ(sizeInfoLine(500, 400), QStringLiteral("Image info: width = 500, height = 400"));
    EXPECT_EQ(wsqInfoLine(500, 400, 500, "abc"),
              QStringLiteral("Image info: width = 500, height = 400, dpi = 500, Comments: abc"));
    // A dpi of -1 is printed as it comes, and empty comments leave nothing after the final space.
    EXPECT_EQ(wsqInfoLine(8, 9, -1, QByteArray()),
              QStringLiteral("Image info: width = 8, height = 9, dpi = -1, Comments: "));
}

class AtomicWrite : public ::testing::Test {
  protected:
    QTemporaryDir folder;
    QString pathOf(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }
    static QByteArray contentOf(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Hidden files are listed too, so a leftover temporary file whose name starts with a dot would
    // still show.
    QStringList filesInFolder() const { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden); }
};

TEST_F(AtomicWrite, ReplacesAnExistingFileWhole) {
    QString error;
    ASSERT_TRUE(writeFileAtomically(pathOf("a.bin"), QByteArray(100000, 'x'), &error)) << error.toStdString();
    // The short second write must not keep the tail of the 100000-byte first one.
    ASSERT_TRUE(writeFileAtomically(pathOf("a.bin"), "short", &error)) << error.toStdString();
    EXPECT_EQ(contentOf(pathOf("a.bin")), QByteArray("short"));
    EXPECT_EQ(filesInFolder(), QStringList{"a.bin"});
}

TEST_F(AtomicWrite, FailureGivesTheSystemsReasonAndLeavesNothing) {
    QString error;
    // The folders on this path do not exist, and the expected error is the system's lower-case
    // text.
    const QString unreachable = pathOf("no/such/folder/a.bin");
    EXPECT_FALSE(writeFileAtomically(unreachable, "data", &error));
    EXPECT_EQ(error, QStringLiteral("no such file or directory"));
    EXPECT_TRUE(filesInFolder().isEmpty());
}

TEST_F(AtomicWrite, SaveThatCannotEncodeKeepsTheOldFile) {
    QString error, written;
    const QString target = pathOf("keep.gif");
    ASSERT_TRUE(writeFileAtomically(target, "old picture", &error));
    // GIF sides are 16-bit: this picture cannot be encoded.
    const QImage tooWide(70000, 1, QImage::Format_ARGB32);
    // The save names keep.png but asks for the GIF type, and written is expected to be keep.gif.
    // The type's extension replaces the given one, so the failed save targets the file written
    // above.
    EXPECT_FALSE(savePictureToFile(tooWide, pathOf("keep.png"), FileType::Gif, {}, &written, &error));
    EXPECT_EQ(written, target);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(contentOf(target), QByteArray("old picture"));
    EXPECT_EQ(filesInFolder(), QStringList{"keep.gif"});
}

TEST_F(AtomicWrite, SaveWritesUnderTheForcedName) {
    QString error, written;
    // A .jpeg name with the PNG type is written as photo.png only. Since PNG is lossless, decoding
    // it must give the same pixels exactly.
    ASSERT_TRUE(savePictureToFile(testing::makePicture(8, 6), pathOf("photo.jpeg"), FileType::Png, {},
                                  &written, &error))
        << error.toStdString();
    EXPECT_EQ(written, pathOf("photo.png"));
    EXPECT_EQ(filesInFolder(), QStringList{"photo.png"});
    DecodedPicture decoded;
    ASSERT_TRUE(loadPictureFromFile(written, &decoded, &error)) << error.toStdString();
    EXPECT_EQ(testing::compareRgb(decoded.picture, testing::makePicture(8, 6)).maxAbs, 0);
}

TEST(EncodePicture, NullPictureIsRefusedForEveryType) {
    // Every row of the type table is tried, and the output buffer must keep its earlier content
    // when the picture is refused.
    for (const FileTypeRow& row : fileTypeTable()) {
        QByteArray bytes("untouched");
        QString error;
        EXPECT_FALSE(encodePicture(QImage(), row.type, {}, &bytes, &error)) << row.extension;
        EXPECT_FALSE(error.isEmpty()) << row.extension;
        EXPECT_EQ(bytes, QByteArray("untouched")) << row.extension;
    }
}

TEST(DecodePicture, GarbageAndEmptyBytesGiveAnError) {
    const QByteArray garbage = QByteArray("this is not a picture of any kind").repeated(20);
    // Thirteen names, among them an upper-case one and an empty one, are each tried with three
    // byte strings: the garbage, no bytes at all, and the garbage's first three bytes.
    for (const char* extension : {".wsq", ".jp2", ".jpc", ".bmp", ".icns", ".jpg", ".jpeg", ".gif", ".png",
                                  ".tif", ".tga", ".WSQ", ""}) {
        for (const QByteArray& bytes : {garbage, QByteArray(), garbage.left(3)}) {
            DecodedPicture decoded;
            QString error;
            EXPECT_FALSE(decodePicture(bytes, QString::fromLatin1(extension), &decoded, &error))
                << extension << " with " << bytes.size() << " bytes";
            EXPECT_FALSE(error.isEmpty()) << extension;
            EXPECT_TRUE(decoded.picture.isNull()) << extension;
        }
    }
}

TEST(LoadPictureFromFile, MissingFileNamesThePath) {
    DecodedPicture decoded;
    QString error;
    EXPECT_FALSE(loadPictureFromFile("/nonexistent/scan.png", &decoded, &error));
    EXPECT_TRUE(error.contains("/nonexistent/scan.png")) << error.toStdString();
}

} // namespace
} // namespace sulcara

namespace sulcara {
namespace {

TEST(EncodePicture, JpegBeyondItsLargestSideSaysSo) {
    // 65501 is one over the limit named in the message, and each side is checked on its own.
    for (const QSize size : {QSize(65501, 2), QSize(2, 65501)}) {
        QImage picture(size, QImage::Format_ARGB32);
        picture.fill(Qt::gray);
        QByteArray bytes;
        QString error;
        EXPECT_FALSE(encodePicture(picture, FileType::Jpg, {}, &bytes, &error));
        EXPECT_TRUE(error.startsWith("a JPEG picture can be at most 65500 pixels wide and high"))
            << error.toStdString();
    }
}

} // namespace
} // namespace sulcara
