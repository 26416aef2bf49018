// The converter when luck runs out: a full disk, a file size limit, a memory limit, input that is
// no file at all.  Whatever happens, it says so in one line, exits 1 and the user keeps every
// file they had.
#include "fault_injection.h"
#include "tool_run.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace sulcara::testing;

class ConvertFaults : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    static void expectOneLine(const ToolRun& r, const QString& line) {
        EXPECT_EQ(r.exit, 1);
        EXPECT_EQ(r.err, QStringLiteral("sulcara-convert: ") + line + QLatin1Char('\n'));
    }
};

// The outputs a user typically writes over: a WSQ print, the file itself with a new comment, and
// a Type-8 pair, whose two files must never be half new.
TEST_F(ConvertFaults, FileSizeLimitKeepsEveryOldOutput) {
    writeFile(path("scan.pgm"), ridgePgm(300, 300));
    writeFile(path("sig.png"), QByteArray());
    ASSERT_EQ(convert({path("scan.pgm"), path("print.wsq")}).exit, 0);
    ASSERT_EQ(convert({path("scan.pgm"), path("big.png")}).exit, 0);
    ASSERT_EQ(convert({path("big.png"), path("sig.bin"), "--type8", "raw"}).exit, 0);
    const QByteArray print = readFile(path("print.wsq")), bin = readFile(path("sig.bin")),
                     txt = readFile(path("sig.txt"));
    const QStringList before = files();
    const rlim_t limit = 4096; // under the size of every new output
    ASSERT_GT(print.size(), 4096);

    expectOneLine(convert({path("scan.pgm"), path("print.wsq"), "--bitrate", "2.25"}, childLimits(limit, 0)),
                  "cannot write " + path("print.wsq") + ": file too large");
    expectOneLine(
        convert({path("print.wsq"), path("print.wsq"), "--comment", "left thumb"}, childLimits(limit, 0)),
        "cannot write " + path("print.wsq") + ": file too large");
    expectOneLine(
        convert({path("big.png"), path("sig.bin"), "--type8", "raw", "--invert"}, childLimits(limit, 0)),
        "cannot write " + path("sig.bin") + ": file too large");

    EXPECT_EQ(readFile(path("print.wsq")), print);
    EXPECT_EQ(readFile(path("sig.bin")), bin);
    EXPECT_EQ(readFile(path("sig.txt")), txt);
    EXPECT_EQ(files(), before);
}

TEST_F(ConvertFaults, FullDiskKeepsTheOldOutput) {
    SmallDisk disk(1 << 20);
    if (!disk.available()) GTEST_SKIP() << disk.why().toStdString();
    writeFile(path("scan.pgm"), ridgePgm(300, 300));
    ASSERT_EQ(convert({path("scan.pgm"), disk.filePath("print.wsq")}).exit, 0);
    const QByteArray print = readFile(disk.filePath("print.wsq"));
    disk.fill();
    expectOneLine(convert({path("scan.pgm"), disk.filePath("print.wsq"), "--comment", "again"}),
                  "cannot write " + disk.filePath("print.wsq") + ": no space left on device");
    EXPECT_EQ(readFile(disk.filePath("print.wsq")), print);
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"filler", "print.wsq"}));
}

// Tiny inputs that announce huge pictures: under a memory limit every allocation that fails, ours
// or a library's, ends in the one-line failure, never in an abort, and leaves no output.
TEST_F(ConvertFaults, MemoryLimitEndsInOneLineNotAnAbort) {
    if (kSanitizedBuild) GTEST_SKIP() << "the address sanitizer cannot run under an address-space limit";
    const QString flat = QStringLiteral(SULCARA_TOOLS_FIXTURES "/flat-10000x10000.wsq");
    writeFile(path("one.bin"), "x");
    writeFile(path("one.txt"), "0\n12000\n12000\n");
    // Each limit leaves room to start and to get as far as a different allocation: the decoder's,
    // the picture's, a library writer's growing buffer, the encoder's.
    const struct {
        rlim_t megabytes;
        QString input;
        const char* output;
    } cases[] = {
        {400, flat, "out.pgm"},
        {700, path("one.bin"), "out.bmp"},
        {700, path("one.bin"), "out.png"},
        {700, path("one.bin"), "out.gif"},
        {650, flat, "out.wsq"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 MB, %2 to %3").arg(c.megabytes).arg(c.input, c.output).toStdString());
        const ToolRun r = convert({c.input, path(c.output)}, childLimits(0, c.megabytes << 20));
        EXPECT_EQ(r.exit, 1);
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith("sulcara-convert: ") && r.err.contains("not enough memory"))
            << r.err.toStdString();
    }
    EXPECT_EQ(files(), (QStringList{"one.bin", "one.txt"}));
}

TEST_F(ConvertFaults, InputThatIsNoPictureFileIsRefusedBeforeReading) {
    ASSERT_TRUE(QFile::link("/dev/zero", path("zero.wsq")));
    writeFile(path("huge.wsq"), QByteArray());
    ASSERT_TRUE(QFile::resize(path("huge.wsq"), qint64(3) << 30)); // sparse: no disk taken
    const struct {
        QString input;
        QString reason;
    } cases[] = {
        {"/dev/zero", "it is a device, not a file"},
        {path("zero.wsq"), "it is a device, not a file"},
        {dir.path(), "it is a folder, not a file"},
        {path("huge.wsq"), "the file is larger than 1 GiB, more than any picture file can need"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        expectOneLine(convert({c.input, path("out.pgm")}), "cannot read " + c.input + ": " + c.reason);
    }
    EXPECT_FALSE(QFile::exists(path("out.pgm")));
}

// A comment is the user's text: printed, it cannot pass for another field of the listing.
TEST_F(ConvertFaults, InfoPrintsACommentAsOneField) {
    writeFile(path("scan.pgm"), ridgePgm(120, 100));
    const struct {
        QByteArray comment;
        const char* shown;
    } cases[] = {
        {"scan ok\nppi: 1200\nwidth: 1", "scan ok\\nppi: 1200\\nwidth: 1"},
        {"Daumen rechts \xE2\x80\x94 \xE5\x8F\xB3", "Daumen rechts \xE2\x80\x94 \xE5\x8F\xB3"},
        {"tab\there\rback\\slash", "tab\\there\\rback\\\\slash"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        ASSERT_EQ(
            convert({path("scan.pgm"), path("scan.wsq"), "--comment", QString::fromUtf8(c.comment)}).exit, 0);
        const ToolRun r = convert({"--info", path("scan.wsq")});
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, QStringLiteral("width: 120\nheight: 100\nppi: 500\ncomment: ") +
                             QString::fromUtf8(c.shown) + QLatin1Char('\n'));
    }
}

} // namespace
