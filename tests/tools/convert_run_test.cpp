// The converter run as a user runs it: exit status, one line on failure, and output files that
// are complete or absent.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "pgm.h"
#include "tool_run.h"

namespace {

using sulcara::testing::convert;
using sulcara::testing::readFile;
using sulcara::testing::ToolRun;
using sulcara::testing::writeFile;

using sulcara::testing::ridgePgm;

// The fixture provides the temporary folder `dir` and path(), which names a file inside it.
class ConvertRun : public sulcara::testing::ToolFolderTest {};

TEST_F(ConvertRun, PgmToWsqToPgmWithInfo) {
    writeFile(path("scan.pgm"), ridgePgm(200, 180));
    // --ppi and --comment are stored in the file and reported back by --info below.
    ToolRun r = convert({path("scan.pgm"), path("scan.wsq"), "--ppi", "1000", "--comment", "right thumb"});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty());

    r = convert({"--info", path("scan.wsq")});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "width: 200\nheight: 180\nppi: 1000\ncomment: right thumb\n");

    r = convert({path("scan.wsq"), path("back.pgm")});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    const QByteArray back = readFile(path("back.pgm"));
    EXPECT_TRUE(back.startsWith("P5\n200 180\n255\n"));
    // 15 header bytes ("P5\n" 3 + "200 180\n" 8 + "255\n" 4) plus one byte per pixel: 15 + 36000 =
    // 36015.
    EXPECT_EQ(back.size(), 15 + 200 * 180);
}

TEST_F(ConvertRun, WithoutACommentOnlyTheNistcomBlockIsWritten) {
    writeFile(path("scan.pgm"), ridgePgm(120, 100));
    ASSERT_EQ(convert({path("scan.pgm"), path("scan.wsq")}).exit, 0);
    const QByteArray f = readFile(path("scan.wsq"));
    // SOI, one COM segment, then the transform table.
    ASSERT_GT(f.size(), 8);
    // Bytes 0–1 are SOI and bytes 2–3 must be the COM marker FF A8.
    EXPECT_EQ(f.mid(2, 2), QByteArray("\xFF\xA8"));
    // The segment length is big-endian and counts its own two bytes but not the marker, so the
    // next marker starts at 4 + length.
    const int comLength = (static_cast<unsigned char>(f[4]) << 8) | static_cast<unsigned char>(f[5]);
    EXPECT_EQ(f.mid(4 + comLength, 2), QByteArray("\xFF\xA4"));
    const ToolRun r = convert({"--info", path("scan.wsq")});
    // --info prints the comment's newlines as \n, so the block's fields appear on one line.
    EXPECT_TRUE(r.out.contains("comment: NIST_COM 9\\nPIX_WIDTH 120\\n")) << r.out.toStdString();
}

TEST_F(ConvertRun, HigherRateGivesALargerFile) {
    writeFile(path("scan.pgm"), ridgePgm(300, 300));
    ASSERT_EQ(convert({path("scan.pgm"), path("low.wsq")}).exit, 0);
    ASSERT_EQ(convert({path("scan.pgm"), path("high.wsq"), "--bitrate", "2.25"}).exit, 0);
    // Three times the default rate (2.25 vs 0.75) must more than double the file size.
    EXPECT_GT(readFile(path("high.wsq")).size(), 2 * readFile(path("low.wsq")).size());
}

TEST_F(ConvertRun, FailuresSayOneLineAndLeaveNoOutput) {
    writeFile(path("bad.wsq"), "not a fingerprint");
    // The header promises 100 pixel bytes, but only 2 follow.
    writeFile(path("cut.pgm"), "P5\n10 10\n255\n\x01\x02");
    // An existing output: the run that fails on bad.wsq into keep.png must leave it untouched,
    // which is why its case names no output.
    writeFile(path("keep.png"), "previous contents");
    const struct {
        QStringList args;
        int exit;
        const char* message;
        const char* output;
    } cases[] = {
        {{path("bad.wsq"), path("out.png")}, 1, "cannot read", "out.png"},
        {{path("missing.pgm"), path("out.wsq")}, 1, "cannot read", "out.wsq"},
        {{path("cut.pgm"), path("out.wsq")}, 1, "grey map is cut short", "out.wsq"},
        {{path("bad.wsq"), path("keep.png")}, 1, "No SOI marker", nullptr},
        {{path("cut.pgm"), path("out.xyz")}, 1, "cannot read", "out.xyz"},
        {{path("bad.wsq")}, 2, "expected an input and an output file", nullptr},
    };
    for (const auto& c : cases) {
        const ToolRun r = convert(c.args);
        EXPECT_EQ(r.exit, c.exit) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("sulcara-convert: "))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.message))) << r.err.toStdString();
        if (c.output) {
            EXPECT_FALSE(QFile::exists(path(c.output))) << c.output;
        }
    }
    // Besides keep.png, only the two inputs remain, so the folder holds exactly three files.
    EXPECT_EQ(readFile(path("keep.png")), QByteArray("previous contents"));
    // Nothing half-written is left next to the outputs either.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3);
}

// Messages follow the user's language, but a WSQ file says its bit rate with a full stop in any
// locale, whichever of the converter's two programs writes it.
TEST_F(ConvertRun, BitRateIsWrittenWithAFullStopInADecimalCommaLocale) {
    // localedef builds de_DE in a private folder, and LOCPATH points the child at it, so no system
    // locale is needed. The test is skipped when that build cannot be done.
    const QString locales = path("locales");
    ASSERT_TRUE(QDir().mkpath(locales));
    QProcess localedef;
    localedef.start(QStringLiteral("localedef"),
                    {"-i", "de_DE", "-f", "UTF-8", locales + QStringLiteral("/de_DE.UTF-8")});
    if (!localedef.waitForFinished(60000) || localedef.exitCode() != 0)
        GTEST_SKIP() << "no de_DE locale can be made here (scripts/deps.sh installs locales)";
    QProcessEnvironment german = QProcessEnvironment::systemEnvironment();
    german.insert(QStringLiteral("LOCPATH"), locales);
    german.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));

    writeFile(path("scan.pgm"), ridgePgm(64, 48));
    // scan.png is made first so that the second pass reads a PNG input. --info runs without the
    // German environment, and in both passes the default rate must show as 0.750000.
    ASSERT_EQ(convert({path("scan.pgm"), path("scan.png")}).exit, 0);
    for (const char* input : {"scan.pgm", "scan.png"}) {
        ToolRun r = convert({path(input), path("scan.wsq")}, {}, german);
        ASSERT_EQ(r.exit, 0) << input << ": " << r.err.toStdString();
        r = convert({"--info", path("scan.wsq")});
        EXPECT_TRUE(r.out.contains("\\nWSQ_BITRATE 0.750000")) << input << ": " << r.out.toStdString();
    }
    // Both programs tell the system's reason for a failure in the same language.
    const ToolRun grey = convert({path("missing.pgm"), path("out.wsq")}, {}, german);
    const ToolRun picture = convert({path("missing.png"), path("out.wsq")}, {}, german);
    EXPECT_TRUE(
        grey.err.startsWith(QStringLiteral("sulcara-convert: cannot read %1: ").arg(path("missing.pgm"))));
    // section(": ", -1) keeps the text after the last ": ", which is the system's reason. Equal
    // text means both programs give it in the same language.
    EXPECT_EQ(grey.err.section(QStringLiteral(": "), -1), picture.err.section(QStringLiteral(": "), -1));
}

} // namespace
