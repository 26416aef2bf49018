// The installed program as a Linux desktop meets it: `cmake --install` into a fresh prefix, then
// the desktop's own tools and libraries read what was installed, and the thumbnailer entry is run
// the way a file manager runs it.
#include "picture_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <ostream>

// Failures show texts, not arrays of UTF-16 code units.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// The application id names the desktop entry, the thumbnailer file and the entry expected in the
// MIME cache.
constexpr char kAppId[] = "org.veltrano.Sulcara";

struct ToolRun {
    // False when the program could not be launched; err then holds QProcess's reason and exit is
    // -1.
    bool started;
    int exit;
    QString out, err;
};

ToolRun run(const QString& program, const QStringList& args,
            const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(environment);
    p.start(program, args);
    if (!p.waitForStarted()) return {false, -1, QString(), p.errorString()};
    p.waitForFinished(120000);
    // A crash is reported as -1 because exitCode() only holds meaning after a normal exit.
    return {true, p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// A missing file gives an empty array, so the content checks that follow fail instead of stopping
// the run.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // The ASSERT only leaves this helper; the calling test goes on and fails on its own checks.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// The keys of one group of a desktop-entry style file, values as written.
QMap<QString, QString> groupKeys(const QString& path, const QString& group) {
    QMap<QString, QString> keys;
    bool inGroup = false;
    for (const QByteArray& raw : readAll(path).split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        // Each bracket line switches the group, and only the exact header turns reading on, so
        // keys from later groups are dropped.
        if (line.startsWith(QLatin1Char('['))) inGroup = line == QLatin1Char('[') + group + QLatin1Char(']');
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // equals > 0 skips lines with no '=' and lines that start with one. Localised keys such as
        // Name[xx] are kept under their own key, so "Name" holds only the plain value, and a
        // repeated key keeps its last value.
        if (inGroup && equals > 0) keys.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return keys;
}

QSet<QString> listValue(const QString& value) {
    // Empty items are dropped, so a trailing ';' adds nothing; the set also ignores order and
    // duplicates.
    QStringList items = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return QSet<QString>(items.begin(), items.end());
}

// A WSQ print of circular ridges.
QByteArray wsqPrint(int width, int height) {
    QImage picture(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int g =
                static_cast<int>(128 + 100 * std::sin(std::hypot(x - width / 2.0, y - height / 2.0) / 3));
            picture.setPixel(x, y, qRgb(g, g, g));
        }
    }
    QByteArray bytes;
    QString error;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void.
    EXPECT_TRUE(
        sulcara::encodePicture(picture, sulcara::FileType::Wsq, sulcara::WsqSaveOptions(), &bytes, &error))
        << error.toStdString();
    return bytes;
}

QString shellQuoted(const QString& word) {
    // Each ' becomes '\'' (close the quote, escaped quote, reopen), so "it's" turns into 'it'\''s'
    // and spaces stay inside a single word.
    return QLatin1Char('\'') + QString(word).replace(QLatin1String("'"), QLatin1String("'\\''")) +
           QLatin1Char('\'');
}

class Installed : public ::testing::Test {
  protected:
    // One install per test program; the prefix has a space in it, as a home folder may.
    static void SetUpTestSuite() {
        // The install runs once for the whole suite; its result is kept and checked in each test's
        // SetUp.
        scratch_ = std::make_unique<QTemporaryDir>();
        prefix_ = scratch_->filePath(QStringLiteral("pre fix"));
        install_ = run(QStringLiteral(SULCARA_CMAKE),
                       {QStringLiteral("--install"), QStringLiteral(SULCARA_BUILD_DIR),
                        QStringLiteral("--prefix"), prefix_});
    }
    // Freeing the temporary folder removes the whole installed prefix with it.
    static void TearDownTestSuite() { scratch_.reset(); }

    void SetUp() override {
        // A failed install stops every test here, showing the install's error output.
        ASSERT_TRUE(install_.started && install_.exit == 0) << install_.err.toStdString();
    }

    static QString installed(const QString& relative) { return prefix_ + QLatin1Char('/') + relative; }
    static QString scratch(const QString& name) { return scratch_->filePath(name); }

    // A desktop tool on the installed files; the test cannot judge them without it.
    static ToolRun desktopTool(const QString& program, const QStringList& args) {
        // A missing tool is reported along with how to install it, and the run is still returned,
        // so the caller's exit check fails as well.
        const ToolRun r = run(program, args);
        EXPECT_TRUE(r.started)
            << program.toStdString()
            << " is missing: scripts/deps.sh installs desktop-file-utils and shared-mime-info";
        return r;
    }

    static inline std::unique_ptr<QTemporaryDir> scratch_;
    static inline QString prefix_;
    static inline ToolRun install_;
};

TEST_F(Installed, ProgramsRunFromTheirInstalledPlace) {
    QStringList programs = {QStringLiteral("bin/sulcara-convert"), QStringLiteral("bin/sulcara-ftpd")};
    // The window program is expected only when the build includes the window.
    if (SULCARA_WITH_WINDOW) programs << QStringLiteral("bin/veltrano-sulcara");
    // The private folder's path comes from the build as a string literal, joined to the file name.
    programs << QStringLiteral(SULCARA_PRIVATE_PROGRAM_DIR "/sulcara-convert-pictures");
    for (const QString& program : programs) {
        const QFileInfo info(installed(program));
        EXPECT_TRUE(info.isFile() && info.isExecutable()) << program.toStdString();
    }
    const ToolRun help = run(installed(QStringLiteral("bin/sulcara-convert")), {QStringLiteral("--help")});
    EXPECT_EQ(help.exit, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.contains(QLatin1String("--thumbnail SIZE")));
}

// The installed converter does WSQ <-> PGM itself and hands the picture formats to the program in
// its private folder; both ways give the same print.
TEST_F(Installed, ConverterConvertsGreyAndPictureFormats) {
    const QString convert = installed(QStringLiteral("bin/sulcara-convert"));
    writeAll(scratch(QStringLiteral("print.wsq")), wsqPrint(96, 64));
    const struct {
        const char* input;
        const char* output;
    } steps[] = {
        {"print.wsq", "print.pgm"},    // grey, on its own
        {"print.wsq", "print.png"},    // through the picture converter
        {"print.png", "from png.pgm"}, // and back
    };
    for (const auto& step : steps) {
        const ToolRun r = run(
            convert, {scratch(QString::fromLatin1(step.input)), scratch(QString::fromLatin1(step.output))});
        ASSERT_EQ(r.exit, 0) << step.input << " -> " << step.output << ": " << r.err.toStdString();
    }
    const QByteArray grey = readAll(scratch(QStringLiteral("print.pgm")));
    // A binary grey PGM header: P5, 96 × 64, maximum value 255.
    EXPECT_TRUE(grey.startsWith("P5\n96 64\n255\n")) << grey.left(20).toStdString();
    // Both paths must give identical bytes: WSQ straight to PGM, and WSQ through PNG to PGM.
    EXPECT_EQ(readAll(scratch(QStringLiteral("from png.pgm"))), grey);
}

// Any Qt program finds the installed image-format plugin under the prefix's plugin folder.
TEST_F(Installed, QtProgramsFindTheInstalledPlugin) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Only the installed plugin folder is added, and offscreen needs no display.
    environment.insert(QStringLiteral("QT_PLUGIN_PATH"), installed(QStringLiteral(SULCARA_PLUGIN_DIR)));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const ToolRun formats =
        run(QStringLiteral(SULCARA_PLUGIN_PROBE), {QStringLiteral("formats")}, environment);
    EXPECT_EQ(formats.exit, 0) << formats.err.toStdString();
    // In QRegularExpression '.' does not match a newline, so "wsq" must stand as a whole word on
    // the same line as "read: ".
    EXPECT_TRUE(formats.out.contains(QRegularExpression(QStringLiteral("read: .*\\bwsq\\b"))))
        << formats.out.toStdString();
}

TEST_F(Installed, DesktopEntryIsValidAndOffersEveryPictureType) {
    if (!SULCARA_WITH_WINDOW) GTEST_SKIP() << "built without the window";
    const QString applications = installed(QStringLiteral("share/applications"));
    const QString entry = applications + QLatin1Char('/') + QLatin1String(kAppId) + QLatin1String(".desktop");
    const ToolRun validate = desktopTool(QStringLiteral("desktop-file-validate"), {entry});
    EXPECT_EQ(validate.exit, 0);
    // The validator also prints hints, and any output at all fails the check.
    EXPECT_EQ(validate.out + validate.err, QString()); // not even a hint

    const QMap<QString, QString> keys = groupKeys(entry, QStringLiteral("Desktop Entry"));
    EXPECT_EQ(keys.value(QStringLiteral("Name")), QStringLiteral("Veltrano Sulcara"));
    EXPECT_EQ(keys.value(QStringLiteral("Exec")), QStringLiteral("veltrano-sulcara %U"));
    const QSet<QString> pictureTypes = {"image/x-wsq",
                                        "image/bmp",
                                        "image/x-icns",
                                        "image/jpeg",
                                        "image/jp2",
                                        "image/jpx",
                                        "image/x-jp2-codestream",
                                        "image/gif",
                                        "image/png",
                                        "image/tiff",
                                        "image/x-tga"};
    // A set comparison: order does not matter, but a missing or extra type fails.
    EXPECT_EQ(listValue(keys.value(QStringLiteral("MimeType"))), pictureTypes);

    QImageReader icon(installed(
        QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(keys.value(QStringLiteral("Icon")))));
    icon.setScaledSize(QSize(48, 48));
    EXPECT_FALSE(icon.read().isNull()) << icon.errorString().toStdString();

    // The desktop's own index of which program opens which type.
    EXPECT_EQ(
        desktopTool(QStringLiteral("update-desktop-database"), {QStringLiteral("-q"), applications}).exit, 0);
    const QMap<QString, QString> cache =
        groupKeys(applications + QLatin1String("/mimeinfo.cache"), QStringLiteral("MIME Cache"));
    for (const QString& type : pictureTypes)
        EXPECT_TRUE(listValue(cache.value(type)).contains(QLatin1String(kAppId) + QLatin1String(".desktop")))
            << type.toStdString();
}

TEST_F(Installed, WsqIsKnownByNameInAnyCaseAndByContent) {
    const QString mime = installed(QStringLiteral("share/mime"));
    // update-mime-database compiles the installed XML into the types, globs2 and magic files
    // checked below.
    const ToolRun update = desktopTool(QStringLiteral("update-mime-database"), {mime});
    ASSERT_EQ(update.exit, 0) << update.err.toStdString();
    EXPECT_TRUE(readAll(mime + QLatin1String("/types")).split('\n').contains("image/x-wsq"));
    // globs2 lines read weight:type:pattern, so the match skips the weight.
    EXPECT_TRUE(readAll(mime + QLatin1String("/globs2")).contains(":image/x-wsq:*.wsq"));
    EXPECT_TRUE(readAll(mime + QLatin1String("/magic")).contains("image/x-wsq"));

    const QByteArray print = wsqPrint(64, 48);
    const struct {
        const char* name;
        QByteArray bytes;
        const char* type;
    } cases[] = {
        {"right thumb.wsq", print, "image/x-wsq"},
        {"RIGHT THUMB.WSQ", print, "image/x-wsq"},
        {"right thumb", print, "image/x-wsq"}, // by content alone
        {"start only", QByteArray("\xFF\xA0\x00\x00\x00\x00", 6), "application/octet-stream"},
        {"start then end", QByteArray("\xFF\xA0\xFF\xA1\x00\x00", 6), "application/octet-stream"},
    };
    QStringList files;
    for (const auto& c : cases) {
        files << scratch(QString::fromLatin1(c.name));
        writeAll(files.last(), c.bytes);
    }
    // Only the installed prefix and the system's own types: nothing a user installed earlier.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // XDG_DATA_DIRS lists only the installed share folder and /usr/share. XDG_DATA_HOME points to
    // a folder that does not exist, so no user-level MIME database is read.
    environment.insert(QStringLiteral("XDG_DATA_DIRS"),
                       installed(QStringLiteral("share")) + QLatin1String(":/usr/share"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), scratch(QStringLiteral("no such home")));
    const ToolRun probe = run(QStringLiteral(SULCARA_MIME_PROBE), files, environment);
    ASSERT_EQ(probe.exit, 0) << probe.err.toStdString();
    const QStringList types = probe.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The count is checked first, so the loop below never indexes past the probe's lines, one type
    // per input file in order.
    ASSERT_EQ(types.size(), std::size(cases)) << probe.out.toStdString();
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(types[static_cast<qsizetype>(i)], QLatin1String(cases[i].type)) << cases[i].name;
}

// A file manager splits Exec as a shell would, with its own values quoted in place of %s %i %o.
TEST_F(Installed, ThumbnailerEntryWritesAPngThatFits) {
    const QMap<QString, QString> keys =
        groupKeys(installed(QStringLiteral("share/thumbnailers/%1.thumbnailer").arg(QLatin1String(kAppId))),
                  QStringLiteral("Thumbnailer Entry"));
    // TryExec is the converter's full installed path, so a file manager finds it without PATH.
    EXPECT_EQ(keys.value(QStringLiteral("TryExec")), installed(QStringLiteral("bin/sulcara-convert")));
    // The value is compared as written, with its trailing ';'.
    EXPECT_EQ(keys.value(QStringLiteral("MimeType")), QStringLiteral("image/x-wsq;"));
    const QString exec = keys.value(QStringLiteral("Exec"));
    // The values replace %s, %i and %o, and /bin/sh -c splits the result as a file manager would.
    // The quoting matters because "pre fix" and "wide print" contain spaces.
    const auto thumbnail = [&](int size, const QString& input, const QString& output) {
        QString command = exec;
        command.replace(QLatin1String("%s"), QString::number(size))
            .replace(QLatin1String("%i"), shellQuoted(input))
            .replace(QLatin1String("%o"), shellQuoted(output));
        return run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    };

    // File managers keep thumbnails at 128, 256 and 512; a smaller print is not enlarged.  The
    // input names carry no extension: the file manager chose the thumbnailer by content.
    writeAll(scratch(QStringLiteral("wide print")), wsqPrint(600, 400));
    writeAll(scratch(QStringLiteral("small print")), wsqPrint(100, 60));
    const struct {
        const char* input;
        int size;
        QSize expected;
    } cases[] = {
        {"wide print", 128, {128, 85}},
        {"wide print", 256, {256, 170}},
        {"wide print", 512, {512, 341}},
        {"small print", 128, {100, 60}},
    };
    for (const auto& c : cases) {
        // One output per size, removed after each case, so a file left from an earlier case cannot
        // pass a later one.
        const QString output = scratch(QStringLiteral("thumb-%1.png").arg(c.size));
        const ToolRun r = thumbnail(c.size, scratch(QString::fromLatin1(c.input)), output);
        ASSERT_EQ(r.exit, 0) << exec.toStdString() << ": " << r.err.toStdString();
        QImageReader png(output);
        // format() looks at the file's content, so the bytes must really be PNG, not just named
        // .png.
        EXPECT_EQ(png.format(), "png");
        EXPECT_EQ(png.read().size(), c.expected) << c.input << " at " << c.size;
        QFile::remove(output);
    }

    // A short file that starts like a print but cannot be read.
    writeAll(scratch(QStringLiteral("broken")), QByteArray("\xFF\xA0\xFF\xA8\x00\x05", 6));
    const ToolRun broken =
        thumbnail(128, scratch(QStringLiteral("broken")), scratch(QStringLiteral("none.png")));
    // The failure must give exit code 1, a single error line with the converter's prefix, and no
    // output file.
    EXPECT_EQ(broken.exit, 1);
    EXPECT_TRUE(broken.err.startsWith(QLatin1String("sulcara-convert: cannot read")) &&
                broken.err.count('\n') == 1)
        << broken.err.toStdString();
    EXPECT_FALSE(QFile::exists(scratch(QStringLiteral("none.png"))));
}

} // namespace
