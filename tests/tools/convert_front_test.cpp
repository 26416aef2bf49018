// sulcara-convert does what needs no picture (WSQ <-> PGM, --info, --help) without loading the GUI
// and image libraries, and hands every other request to the converter with the picture formats,
// which it finds beside its own file.  The dynamic loader's own log says what a run loaded.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include "tool_run.h"

namespace {

using sulcara::testing::convert;
using sulcara::testing::readFile;
using sulcara::testing::ridgePgm;
using sulcara::testing::ToolRun;
using sulcara::testing::writeFile;

// A run with the loader's log of the libraries it loads (on stderr, after the tool's own lines).
ToolRun convertLoggingLibraries(const QStringList& args) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("libs"));
    return convert(args, {}, environment);
}

QSet<QString> loadedLibraries(const QString& loaderLog) {
    static const QRegularExpression loaded(QStringLiteral("(?:find library=|calling init: )(\\S+)"));
    QSet<QString> names;
    for (auto match = loaded.globalMatch(loaderLog); match.hasNext();)
        names.insert(QFileInfo(match.next().captured(1)).fileName());
    return names;
}

bool loadsOneOf(const QSet<QString>& libraries, const QStringList& prefixes) {
    for (const QString& library : libraries)
        for (const QString& prefix : prefixes)
            if (library.startsWith(prefix)) return true;
    return false;
}

const QStringList kPictureLibraries = {"libQt6Gui", "libtiff", "libpng",  "libopenjp2",
                                       "libgif",    "libjpeg", "libwebp", "libQt6Widgets"};

class ConvertFront : public sulcara::testing::ToolFolderTest {};

TEST_F(ConvertFront, GreyRunsLoadNoPictureLibrary) {
    writeFile(path("scan.pgm"), ridgePgm(160, 120));
    const QList<QStringList> runs = {
        {"--help"},
        {path("scan.pgm"), path("a.wsq"), "--bitrate", "2.25", "--ppi", "600", "--comment", "left thumb"},
        {path("a.wsq"), path("b.pgm")},
        {path("a.wsq"), path("c.wsq")},
        {path("b.pgm"), path("d.pgm")},
        {"--info", path("a.wsq")},
    };
    for (const QStringList& args : runs) {
        const ToolRun r = convertLoggingLibraries(args);
        ASSERT_EQ(r.exit, 0) << args.join(' ').toStdString() << ": " << r.err.toStdString();
        const QSet<QString> loaded = loadedLibraries(r.err);
        // The log is there at all: it names the one Qt library these runs use.
        EXPECT_TRUE(loadsOneOf(loaded, {"libQt6Core"})) << r.err.left(2000).toStdString();
        EXPECT_FALSE(loadsOneOf(loaded, kPictureLibraries))
            << args.join(' ').toStdString() << " loaded "
            << QStringList(loaded.values()).join(' ').toStdString();
    }
    EXPECT_TRUE(readFile(path("d.pgm")).startsWith("P5\n160 120\n255\n"));
}

TEST_F(ConvertFront, OtherRunsAreHandedToThePictureConverter) {
    writeFile(path("scan.pgm"), ridgePgm(160, 120));
    ToolRun r = convertLoggingLibraries({path("scan.pgm"), path("scan.png")});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_TRUE(loadsOneOf(loadedLibraries(r.err), {"libQt6Gui"}));

    // The same print through either program gives the same WSQ bytes.
    const QStringList wsqOptions = {"--bitrate", "1.5", "--ppi", "500", "--comment", "right index"};
    r = convert(QStringList{path("scan.png"), path("from png.wsq")} + wsqOptions);
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    r = convert(QStringList{path("scan.pgm"), path("from pgm.wsq")} + wsqOptions);
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_FALSE(readFile(path("from png.wsq")).isEmpty());
    EXPECT_EQ(readFile(path("from png.wsq")), readFile(path("from pgm.wsq")));

    // Its failures and exit statuses are the tool's own.
    r = convert({path("missing.png"), path("out.wsq")});
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err, QStringLiteral("sulcara-convert: cannot read %1: no such file or directory\n")
                         .arg(path("missing.png")));
}

// The picture converter is looked for beside the program's own file only: a copy of the program
// on its own still converts grey maps, and says which file it could not start for the rest.
TEST_F(ConvertFront, AloneItConvertsGreyAndNamesWhatIsMissing) {
    const QString alone = path("alone");
    ASSERT_TRUE(QDir().mkpath(alone));
    const QString program = alone + QStringLiteral("/sulcara-convert");
    ASSERT_TRUE(QFile::copy(QStringLiteral(SULCARA_CONVERT_TOOL), program));
    writeFile(path("scan.pgm"), ridgePgm(64, 48));

    ToolRun r =
        convert({path("scan.pgm"), path("scan.wsq")}, {}, QProcessEnvironment::systemEnvironment(), program);
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();

    r = convert({path("scan.pgm"), path("scan.png")}, {}, QProcessEnvironment::systemEnvironment(), program);
    EXPECT_EQ(r.exit, 1);
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("sulcara-convert: cannot start %1/").arg(alone)) &&
                r.err.contains(QLatin1String("sulcara-convert-pictures: ")) && r.err.count('\n') == 1)
        << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("scan.png")));
}

} // namespace
