// Thumbnails as a file manager asks for them: any file it thinks is WSQ, whatever its name, a size
// to fit in, and an output name of its own choosing.  Thumbnailers meet untrusted files: a bad one
// ends in one line and exit status 1, never in a crash or a half-written output.
#include "fault_injection.h"
#include "tool_run.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace sulcara::testing;

class Thumbnail : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }

    // A WSQ print of w x h under the given name.
    void writeWsq(const QString& name, int w, int h) {
        writeFile(path(QStringLiteral("source.pgm")), ridgePgm(w, h));
        ASSERT_EQ(convert({path(QStringLiteral("source.pgm")), path(QStringLiteral("source.wsq"))}).exit, 0);
        writeFile(path(name), readFile(path(QStringLiteral("source.wsq"))));
    }

    ToolRun thumbnail(int size, const QString& input, const QString& output) {
        return convert({QStringLiteral("--thumbnail"), QString::number(size), path(input), path(output)});
    }

    // The thumbnail written, read back as a PNG.
    QImage png(const QString& name) const {
        QImageReader reader(path(name), "png");
        return reader.read();
    }
};

TEST_F(Thumbnail, FitsInTheSizeWithItsShapeAndIsNeverEnlarged) {
    writeWsq(QStringLiteral("wide.wsq"), 600, 400);
    writeWsq(QStringLiteral("tall.wsq"), 150, 500);
    writeWsq(QStringLiteral("small.wsq"), 100, 60);
    writeFile(path(QStringLiteral("strip.pgm")), ridgePgm(1000, 3));
    const struct {
        const char* input;
        int size;
        QSize expected;
    } cases[] = {
        {"wide.wsq", 128, {128, 85}}, {"wide.wsq", 256, {256, 170}}, {"wide.wsq", 512, {512, 341}},
        {"tall.wsq", 128, {38, 128}}, {"small.wsq", 128, {100, 60}}, {"small.wsq", 100, {100, 60}},
        {"strip.pgm", 128, {128, 1}}, // a side that would round to nothing keeps one pixel
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 at %2").arg(QLatin1String(c.input)).arg(c.size).toStdString());
        const ToolRun r = thumbnail(c.size, QString::fromLatin1(c.input), QStringLiteral("thumb.png"));
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        const QImage small = png(QStringLiteral("thumb.png"));
        EXPECT_EQ(small.size(), c.expected);
        EXPECT_EQ(small.format(), QImage::Format_Grayscale8) << "a grey print makes an 8-bit grey PNG";
    }
}

// The smooth scaling averages: a fine pattern of black and white becomes an even mid grey, where
// picking pixels would keep stripes.
TEST_F(Thumbnail, ScalesSmoothly) {
    QImage stripes(400, 400, QImage::Format_RGB32);
    for (int y = 0; y < stripes.height(); ++y)
        for (int x = 0; x < stripes.width(); ++x)
            stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    ASSERT_TRUE(stripes.save(path(QStringLiteral("stripes.png"))));
    ASSERT_EQ(thumbnail(100, QStringLiteral("stripes.png"), QStringLiteral("thumb.png")).exit, 0);
    const QImage small = png(QStringLiteral("thumb.png"));
    ASSERT_EQ(small.size(), QSize(100, 100));
    for (const QPoint p : {QPoint(0, 0), QPoint(37, 50), QPoint(99, 99)})
        EXPECT_NEAR(qGray(small.pixel(p)), 128, 8);
}

// A file manager chooses the thumbnailer by the file's content and hands over names of its own.
TEST_F(Thumbnail, FindsWsqByContentAndWritesPngWhateverTheNames) {
    QImage colour(80, 40, QImage::Format_ARGB32);
    colour.fill(qRgba(200, 30, 30, 128));
    ASSERT_TRUE(colour.save(path(QStringLiteral("red.png"))));
    writeWsq(QStringLiteral("print.dat"), 200, 150);
    writeWsq(QStringLiteral("print"), 200, 150);
    writeWsq(QStringLiteral("print.png"), 200, 150);
    for (const char* input : {"print.dat", "print", "print.png"}) {
        SCOPED_TRACE(input);
        const ToolRun r = thumbnail(64, QString::fromLatin1(input), QStringLiteral("gnome-thumbnail-XK3Q"));
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
        EXPECT_EQ(png(QStringLiteral("gnome-thumbnail-XK3Q")).size(), QSize(64, 48));
    }
    // Other pictures are read as the converter reads them, in colour and with their transparency.
    ASSERT_EQ(thumbnail(64, QStringLiteral("red.png"), QStringLiteral("red-thumb.jpg")).exit, 0);
    const QImage red = png(QStringLiteral("red-thumb.jpg"));
    EXPECT_EQ(red.size(), QSize(64, 32));
    const QRgb pixel = red.pixel(10, 10);
    EXPECT_NEAR(qRed(pixel), 200, 2);
    EXPECT_NEAR(qGreen(pixel), 30, 2);
    EXPECT_EQ(qAlpha(pixel), 128);
}

TEST_F(Thumbnail, BadInputEndsInOneLineAndKeepsTheOutput) {
    writeWsq(QStringLiteral("print.wsq"), 300, 200);
    const QByteArray print = readFile(path(QStringLiteral("print.wsq")));
    writeFile(path(QStringLiteral("junk.wsq")), "not a fingerprint");
    writeFile(path(QStringLiteral("half")), print.left(print.size() / 2));
    writeFile(path(QStringLiteral("markers only")), print.left(4));
    QByteArray scrambled = print;
    for (qsizetype i = 40; i < scrambled.size(); i += 7)
        scrambled[i] = static_cast<char>(scrambled[i] ^ 0x5A);
    writeFile(path(QStringLiteral("scrambled")), scrambled);
    writeFile(path(QStringLiteral("keep.png")), "previous thumbnail");
    for (const char* input : {"junk.wsq", "half", "markers only", "scrambled", "missing.wsq"}) {
        SCOPED_TRACE(input);
        const ToolRun r = thumbnail(128, QString::fromLatin1(input), QStringLiteral("keep.png"));
        EXPECT_EQ(r.exit, 1);
        EXPECT_TRUE(
            r.err.startsWith(QStringLiteral("sulcara-convert: cannot read ") + path(QLatin1String(input))))
            << r.err.toStdString();
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r.err.toStdString();
    }
    const ToolRun badSize = convert({"--thumbnail", "large", path("print.wsq"), path("keep.png")});
    EXPECT_EQ(badSize.exit, 2);
    EXPECT_TRUE(
        badSize.err.startsWith("sulcara-convert: --thumbnail needs a positive whole number, not 'large'\n"))
        << badSize.err.toStdString();

    EXPECT_EQ(readFile(path(QStringLiteral("keep.png"))), QByteArray("previous thumbnail"));
    // Nothing half-written is left beside it either.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 8);
}

// A tiny file that announces a huge print: under a memory limit the thumbnail fails in one line.
TEST_F(Thumbnail, HugePrintUnderAMemoryLimitEndsInOneLine) {
    if (kSanitizedBuild) GTEST_SKIP() << "the address sanitizer cannot run under an address-space limit";
    const QString flat = QStringLiteral(SULCARA_TOOLS_FIXTURES "/flat-10000x10000.wsq");
    for (const rlim_t megabytes : {300, 600}) {
        SCOPED_TRACE(megabytes);
        const ToolRun r =
            convert({"--thumbnail", "256", flat, path("thumb.png")}, childLimits(0, megabytes << 20));
        EXPECT_EQ(r.exit, 1);
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("not enough memory")) << r.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(path("thumb.png")));
}

} // namespace
