// sulcara-convert on the ten picture file types, run as a user runs it.
#include "picture_io.h"
#include "resolution_files.h"
#include "test_pictures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <tiffio.h>

namespace sulcara {
namespace {

#ifdef SULCARA_CONVERT_TOOL

// Outcome of one tool process: the exit code when it exited normally, -1 when it crashed, and its
// standard output and error decoded as UTF-8.
struct ToolRun {
    int exit;
    QString output, errors;
};

// SULCARA_CONVERT_TOOL is a path fixed at compile time, and this suite is compiled only when it is
// defined. The process gets up to 120000 ms, and both streams are read after it ends.
ToolRun runTool(const QStringList& arguments) {
    QProcess tool;
    tool.start(QStringLiteral(SULCARA_CONVERT_TOOL), arguments);
    tool.waitForFinished(120000);
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            QString::fromUtf8(tool.readAllStandardOutput()), QString::fromUtf8(tool.readAllStandardError())};
}

// Each test gets its own temporary folder. save stops the test on a failed write, while load only
// records a failure and returns a default DecodedPicture so later checks still run. contentOf
// gives an empty array for a file it cannot open.
class ConvertTool : public ::testing::Test {
  protected:
    QTemporaryDir folder;
    QString pathOf(const QString& name) const { return folder.filePath(name); }

    void save(const QImage& picture, const QString& name, FileType type,
              const WsqSaveOptions& wsq = {}) const {
        QString error;
        ASSERT_TRUE(savePictureToFile(picture, pathOf(name), type, wsq, nullptr, &error))
            << error.toStdString();
    }

    DecodedPicture load(const QString& name) const {
        DecodedPicture decoded;
        QString error;
        EXPECT_TRUE(loadPictureFromFile(pathOf(name), &decoded, &error)) << error.toStdString();
        return decoded;
    }

    static QByteArray contentOf(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// The PNG must hold exactly the pixels the WSQ decodes to, and the tool must write nothing on
// standard error.
TEST_F(ConvertTool, WsqScanToPng) {
    save(testing::makePicture(120, 100), "scan", FileType::Wsq);
    const ToolRun run = runTool({pathOf("scan.wsq"), pathOf("scan.png")});
    ASSERT_EQ(run.exit, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.toStdString();
    EXPECT_EQ(testing::compareRgb(load("scan.png").picture, load("scan.wsq").picture).maxAbs, 0);
}

// A higher --bitrate must give a larger file than the tool's default. The WSQ is compared with the
// grey version of the decoded JPEG, not with the colour source, and may differ by a mean of 2.
TEST_F(ConvertTool, JpegPhotoToWsqAtAGivenBitRate) {
    save(testing::makePicture(200, 160), "photo", FileType::Jpg);
    ToolRun run = runTool({pathOf("photo.jpg"), pathOf("photo.wsq"), "--bitrate", "2.25"});
    ASSERT_EQ(run.exit, 0) << run.errors.toStdString();
    ASSERT_EQ(runTool({pathOf("photo.jpg"), pathOf("low.wsq")}).exit, 0);
    EXPECT_GT(contentOf(pathOf("photo.wsq")).size(), contentOf(pathOf("low.wsq")).size());

    const DecodedPicture photo = load("photo.jpg");
    const std::vector<unsigned char> grey = greyRaster(photo.picture);
    const DecodedPicture wsq = load("photo.wsq");
    EXPECT_TRUE(wsq.isWsq);
    EXPECT_LE(testing::compareRgb(wsq.picture, pictureFromGrey(grey.data(), 200, 160)).meanAbs, 2.0);
}

// With the tool alone: a 1000 ppi scan keeps its resolution through PNG, TIFF, JPEG and BMP and
// back into WSQ, --ppi wins over it, and a source without one gives 500 ppi and files without one.
TEST_F(ConvertTool, ResolutionIsCarriedAndPpiWins) {
    // Each of the four types is written from the WSQ and read back into a WSQ, which must still
    // say 1000 ppi. It is then converted again with --ppi 600, which must override the carried
    // value.
    save(testing::makePicture(120, 100), "scan", FileType::Wsq, {0.75, 1000, {}});
    for (const char* type : {"png", "tif", "jpg", "bmp"}) {
        SCOPED_TRACE(type);
        const QString between = pathOf(QStringLiteral("between.") + QLatin1String(type));
        ASSERT_EQ(runTool({pathOf("scan.wsq"), between}).exit, 0);
        ASSERT_EQ(runTool({between, pathOf("back.wsq")}).exit, 0);
        EXPECT_EQ(load("back.wsq").ppi, 1000);
        ASSERT_EQ(runTool({between, pathOf("asked.wsq"), "--ppi", "600"}).exit, 0);
        EXPECT_EQ(load("asked.wsq").ppi, 600);
    }
    // A PNG saved without a resolution becomes a 500 ppi WSQ and a TIFF that carries no
    // resolution.
    save(testing::makePicture(120, 100), "plain", FileType::Png);
    ASSERT_EQ(runTool({pathOf("plain.png"), pathOf("plain.wsq")}).exit, 0);
    EXPECT_EQ(load("plain.wsq").ppi, 500);
    ASSERT_EQ(runTool({pathOf("plain.png"), pathOf("plain.tif")}).exit, 0);
    EXPECT_FALSE(resolutionInFile(contentOf(pathOf("plain.tif"))));
}

// From PNG into each type and back to PNG with the tool alone.
TEST_F(ConvertTool, EveryTypeThereAndBack) {
    const QImage original = testing::makePicture(64, 64, true);
    save(original, "source", FileType::Png);
    for (const FileTypeRow& row : fileTypeTable()) {
        SCOPED_TRACE(row.extension);
        // For the '.wsq' row the names are 'there.wsq' and 'back_wsq.png': extension + 1 skips the
        // dot, so each round trip ends in its own PNG.
        const QString there = QStringLiteral("there") + row.extension;
        const QString back = QStringLiteral("back_") + (row.extension + 1) + QStringLiteral(".png");
        ToolRun run = runTool({pathOf("source.png"), pathOf(there)});
        ASSERT_EQ(run.exit, 0) << run.errors.toStdString();
        run = runTool({pathOf(there), pathOf(back)});
        ASSERT_EQ(run.exit, 0) << run.errors.toStdString();

        // For WSQ the expected picture is the grey version of the original. The four lossy types
        // may differ by a mean of 8, and the rest must match exactly.
        QImage expected = original;
        if (row.type == FileType::Wsq) {
            const std::vector<unsigned char> grey = greyRaster(original);
            expected = pictureFromGrey(grey.data(), 64, 64);
        }
        const bool lossy = row.type == FileType::Wsq || row.type == FileType::Jpg ||
                           row.type == FileType::Jp2 || row.type == FileType::Jpc;
        const testing::Difference difference = testing::compareRgb(load(back).picture, expected);
        EXPECT_LE(lossy ? difference.meanAbs : difference.maxAbs, lossy ? 8.0 : 0.0);
    }
}

TEST_F(ConvertTool, FailuresSayWhyAndKeepWhatWasThere) {
    // The text repeated ten times gives 200 bytes that are not a JPEG 2000 file. The tool must
    // exit 1 with a single error line naming the file and must create no output.
    QFile garbage(pathOf("broken.jp2"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray("not a JPEG 2000 file").repeated(10));
    garbage.close();
    ToolRun run = runTool({pathOf("broken.jp2"), pathOf("out.png")});
    EXPECT_EQ(run.exit, 1);
    EXPECT_TRUE(run.errors.startsWith("sulcara-convert: cannot read " + pathOf("broken.jp2")))
        << run.errors.toStdString();
    EXPECT_EQ(run.errors.count('\n'), 1) << run.errors.toStdString();
    EXPECT_FALSE(QFile::exists(pathOf("out.png")));

    // GIF sides are 16-bit: this picture cannot become a GIF, and the old one stays.
    save(QImage(70000, 2, QImage::Format_ARGB32), "wide", FileType::Png);
    save(testing::makePicture(8, 8, true), "keep", FileType::Gif);
    const QByteArray before = contentOf(pathOf("keep.gif"));
    run = runTool({pathOf("wide.png"), pathOf("keep.gif")});
    EXPECT_EQ(run.exit, 1);
    EXPECT_TRUE(run.errors.contains("cannot write " + pathOf("keep.gif"))) << run.errors.toStdString();
    EXPECT_EQ(contentOf(pathOf("keep.gif")), before);
    // Only broken.jp2, wide.png and keep.gif may remain: the failed write leaves no partial or
    // temporary file.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 3);
}

// The other names of the types work both ways, and what the libraries say is not printed: a
// success prints nothing, a failure one line of ours.
TEST_F(ConvertTool, OtherNamesOfTheTypesInAndOut) {
    // Each other name is written from the PNG and read back. The mean allowance of 3 covers the
    // lossy ones such as .jfif and .j2k.
    save(testing::makePicture(64, 48), "scan", FileType::Png);
    for (const char* name : {"scan.tiff", "scan.jfif", "scan.j2k", "scan.j2c", "scan.jpf"}) {
        const ToolRun run = runTool({pathOf("scan.png"), pathOf(name)});
        ASSERT_EQ(run.exit, 0) << name << ": " << run.errors.toStdString();
        EXPECT_TRUE(run.errors.isEmpty()) << run.errors.toStdString();
        const ToolRun back = runTool({pathOf(name), pathOf(QStringLiteral("back.png"))});
        ASSERT_EQ(back.exit, 0) << name << ": " << back.errors.toStdString();
        EXPECT_LE(testing::compareRgb(load("back.png").picture, load("scan.png").picture).meanAbs, 3.0)
            << name;
    }
}

TEST_F(ConvertTool, LibraryMessagesNeverReachTheTerminal) {
    // A 32-bit floating-point TIFF, which the TIFF reader refuses with a message of libtiff's own.
    TIFF* tiff = TIFFOpen(qPrintable(pathOf("float.tif")), "w");
    ASSERT_NE(tiff, nullptr);
    // The file is a 4 x 2 image with one 32-bit float sample per pixel, and each row holds the
    // same four values.
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 4);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 2);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 32);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    float row[4] = {0.f, 0.25f, 0.5f, 1.f};
    for (uint32_t y = 0; y < 2; ++y)
        ASSERT_EQ(TIFFWriteScanline(tiff, row, y, 0), 1);
    TIFFClose(tiff);
    // The refusal must come out as exactly one line of the tool's own, and no PNG may be written.
    const ToolRun failed = runTool({pathOf("float.tif"), pathOf("float.png")});
    EXPECT_EQ(failed.exit, 1);
    EXPECT_EQ(failed.errors.count(QLatin1Char('\n')), 1) << failed.errors.toStdString();
    EXPECT_TRUE(failed.errors.startsWith(QStringLiteral("sulcara-convert: cannot read ")))
        << failed.errors.toStdString();
    EXPECT_FALSE(QFile::exists(pathOf("float.png")));

    // A PNG whose text chunk fails its check sum makes libpng warn; the picture converts in silence.
    QByteArray png;
    QString error;
    ASSERT_TRUE(encodePicture(testing::makePicture(12, 8), FileType::Png, {}, &png, &error));
    // The encoded PNG gets a text chunk whose check sum does not match. The conversion must still
    // succeed with an empty error stream.
    png = testing::withBrokenTextChunk(png);
    QFile noisy(pathOf("noisy.png"));
    ASSERT_TRUE(noisy.open(QIODevice::WriteOnly) && noisy.write(png) == png.size());
    noisy.close();
    const ToolRun quiet = runTool({pathOf("noisy.png"), pathOf("noisy.bmp")});
    EXPECT_EQ(quiet.exit, 0);
    EXPECT_TRUE(quiet.errors.isEmpty()) << quiet.errors.toStdString();
}

TEST_F(ConvertTool, AnIcnsThatHadToBeScaledSaysSo) {
    // 1100 x 600 is fitted into 1024: 600 * 1024 / 1100 ≈ 558.5, reported as 558. The note goes to
    // standard error with exit 0, and the stored icon reads back as 1024 x 1024. 832 x 768 fits
    // without scaling and prints nothing.
    save(testing::makePicture(1100, 600), "wide", FileType::Png);
    const ToolRun run = runTool({pathOf("wide.png"), pathOf("wide.icns")});
    ASSERT_EQ(run.exit, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("scaled down from 1100 x 600 to 1024 x 558")))
        << run.errors.toStdString();
    EXPECT_EQ(load("wide.icns").picture.size(), QSize(1024, 1024));
    save(testing::makePicture(832, 768), "print", FileType::Png);
    const ToolRun fits = runTool({pathOf("print.png"), pathOf("print.icns")});
    ASSERT_EQ(fits.exit, 0);
    EXPECT_TRUE(fits.errors.isEmpty()) << fits.errors.toStdString();
}

#else
// Without the tool in the build, the suite reports a single skipped test rather than nothing.
TEST(ConvertTool, Built) {
    GTEST_SKIP() << "sulcara-convert is not part of this build";
}
#endif

} // namespace
} // namespace sulcara
