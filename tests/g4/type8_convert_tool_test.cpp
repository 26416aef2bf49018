// sulcara-convert on Type-8 data files: picture to .bin and its side file, and back.
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

#ifndef SULCARA_CONVERT_TOOL
// When the build defines no converter path, this single test reports a skip, so the suite still
// shows the case instead of quietly holding no tests.
TEST(Type8ConvertTool, Built) {
    GTEST_SKIP() << "sulcara-convert is not part of this build";
}
#else

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;

// A run that times out or crashes keeps exitCode at -1, so every assertion on exit code 0 fails in
// those cases.
struct ToolRun {
    int exitCode = -1;
    QString errorOutput;
};

ToolRun runTool(const QStringList& arguments) {
    QProcess tool;
    tool.start(QStringLiteral(SULCARA_CONVERT_TOOL), arguments);
    // The wait is at most 60000 ms; on a timeout the default ToolRun comes back, with exit code -1
    // and empty error text.
    if (!tool.waitForFinished(60000)) return {};
    // A crash is reported as -1 because Qt's exitCode() only means something after a normal exit.
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            QString::fromLocal8Bit(tool.readAllStandardError())};
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A signature stand-in 13 pixels wide (not a multiple of 8), black strokes on white.
QImage strokesPicture() {
    QImage picture(13, 6, QImage::Format_ARGB32);
    picture.fill(kWhite);
    for (int y = 0; y < 6; ++y) {
        // Row y gets a dot at column 2y (0 to 10) and one at 12 - y % 3 (12, 11, 10), so black
        // reaches the columns that lie past the first full byte of each row.
        picture.setPixel(y * 2, y, kBlack);
        picture.setPixel(12 - y % 3, y, kBlack);
    }
    return picture;
}

class Type8ConvertTool : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // The input PNG is written fresh into the temporary folder before each test, so every test
        // starts from the same file.
        ASSERT_TRUE(picture.save(path("sig.png")));
    }
    QString path(const QString& name) const { return folder.filePath(name); }
    QImage readBack(const QString& name) const {
        return QImage(path(name)).convertToFormat(QImage::Format_ARGB32);
    }

    QTemporaryDir folder;
    QImage picture = strokesPicture();
};

TEST_F(Type8ConvertTool, WritesRawDataWithItsSideFileAndReadsItBack) {
    ToolRun run = runTool({path("sig.png"), path("sig.bin"), "--type8", "raw"});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput.toStdString();
    // 13 pixels are padded to 16 bits, which is two bytes a row; six rows give 12 bytes.
    EXPECT_EQ(fileBytes(path("sig.bin")).size(), 2 * 6);
    EXPECT_EQ(fileBytes(path("sig.txt")), QByteArray("0\n13\n6\n"));

    // No size or form is given here, so the side file written in the step above must supply all of
    // them.
    run = runTool({path("sig.bin"), path("back.png")});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput.toStdString();
    EXPECT_EQ(readBack("back.png"), picture);
}

TEST_F(Type8ConvertTool, Group4WithInversionReadsBackEitherWay) {
    ToolRun run = runTool({path("sig.png"), path("sig.bin"), "--type8", "g4", "--invert"});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput.toStdString();
    // The side file holds only form, width and height, so the inversion used when writing is not
    // recorded and has to be given again when reading.
    EXPECT_EQ(fileBytes(path("sig.txt")), QByteArray("1\n13\n6\n"));

    ASSERT_EQ(runTool({path("sig.bin"), path("same.png"), "--invert"}).exitCode, 0);
    EXPECT_EQ(readBack("same.png"), picture);
    ASSERT_EQ(runTool({path("sig.bin"), path("reversed.png")}).exitCode, 0);
    QImage reversed = picture;
    reversed.invertPixels();
    EXPECT_EQ(readBack("reversed.png"), reversed);
}

TEST_F(Type8ConvertTool, GivenSizeAndFormWinOverTheSideFile) {
    ASSERT_EQ(runTool({path("sig.png"), path("sig.bin"), "--type8", "raw"}).exitCode, 0);
    // 12 raw bytes read as 8 × 12 at one byte a row fill the picture exactly, and the given values
    // replace the side file's 13 × 6.
    const ToolRun run =
        runTool({path("sig.bin"), path("other.png"), "--type8", "raw", "--width", "8", "--height", "12"});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput.toStdString();
    EXPECT_EQ(readBack("other.png").size(), QSize(8, 12));
}

TEST_F(Type8ConvertTool, FailuresTellWhyAndWriteNothing) {
    QFile lone(path("lone.bin"));
    ASSERT_TRUE(lone.open(QIODevice::WriteOnly));
    // The file has no side file next to it, so a size must come from the command line.
    lone.write(QByteArray(16, '\x55'));
    lone.close();

    // No size given and no side file.
    ToolRun run = runTool({path("lone.bin"), path("out.png")});
    // Without a size the tool fails, and its message points the user to the --width option.
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.errorOutput.contains("--width")) << run.errorOutput.toStdString();
    // Bytes that are no Group 4 stream.
    run = runTool({path("lone.bin"), path("out.png"), "--type8", "g4", "--width", "16", "--height", "8"});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.errorOutput.contains("Group 4")) << run.errorOutput.toStdString();
    // The failed decode leaves no partial output picture, and the reason fits on one line.
    EXPECT_FALSE(QFile::exists(path("out.png")));
    EXPECT_EQ(run.errorOutput.count(QLatin1Char('\n')), 1) << run.errorOutput.toStdString();
}

#endif

} // namespace
