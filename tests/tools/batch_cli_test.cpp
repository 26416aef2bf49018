// sulcara-convert's folder runs as a user runs them: exit status, the summary line, failed files
// named on stderr, nothing written for them, and Ctrl+C.
#include "tool_run.h"

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

using namespace sulcara::testing;

namespace {

// Builds a square grey picture of rings: each pixel is 128 + 100·sin(distance / 3), so values stay
// within 28..228. The distance is measured from a centre moved `shift` pixels left of the middle.
// Example: size 64, shift 0, pixel (32,32) has distance 0 and value 128. Different shifts give
// files with different bytes.
QImage ridgePicture(int size, int shift) {
    QImage picture(size, size, QImage::Format_Grayscale8);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            picture.scanLine(y)[x] = static_cast<uchar>(
                128 + 100 * std::sin(std::hypot(x - size / 2.0 + shift, y - size / 2.0) / 3.0));
    return picture;
}

void savePicture(const QString& path, const QImage& picture) {
    // Creates the parent folder first, because the tests place pictures in subfolders such as
    // in/sub that do not exist yet.
    QDir().mkpath(QFileInfo(path).path());
    // An ASSERT in a void helper ends only this helper on failure; the calling test carries on and
    // is marked failed.
    ASSERT_TRUE(picture.save(path)) << qPrintable(path);
}

// Every file under the folder, hidden ones too, relative and sorted.
QStringList filesUnder(const QString& folder) {
    QStringList files;
    // QDir::Hidden makes dot-named files show up too, so the interrupt test can see any hidden
    // leftovers in the output folder.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // The sort is case-sensitive, so uppercase names come first: "B.wsq" sorts before "a.wsq" in
    // the expected lists.
    files.sort();
    return files;
}

// Each test gets a fresh temporary folder, which is removed with everything the tool wrote when
// the test ends.
class BatchCommandLine : public ::testing::Test {
  protected:
    QTemporaryDir root;
    QString path(const QString& name) const { return root.filePath(name); }
};

TEST_F(BatchCommandLine, UsageErrorsExitWithTwo) {
    const QString in = path(QStringLiteral("in")), out = path(QStringLiteral("out"));
    QDir().mkpath(in);
    // Every line is a malformed command. Each must exit 2 with the usage text. The final check
    // shows none of them wrote a file: `in` is an empty folder, and filesUnder lists files only.
    const QStringList cases[] = {
        {"--batch", in, out},                                     // no --to
        {"--batch", in, out, "--to", "doc"},                      // no such type
        {"--batch", in, out, "--to", "wsq", "--from", "png,doc"}, // nor here
        {"--batch", in, "--to", "wsq"},                           // one folder
        {"--batch", in, out, "--to", "wsq", "--jobs", "0"},       // no workers
        {"--batch", in, out, "--to", "wsq", "--type8", "raw"},    // a single-file option
        {"--batch", in, out, "--to", "wsq", "--certify-decode"},  // two modes
        {"a.png", "b.wsq", "--recursive"},                        // a folder option on files
        {"--certify-decode", in},                                 // one folder
        {"--certify-encode", in, out, "--bitrate", "1.5"},        // the runs fix their rates
    };
    for (const QStringList& args : cases) {
        const ToolRun run = convert(args);
        EXPECT_EQ(run.exit, 2) << qPrintable(args.join(' '));
        EXPECT_TRUE(run.err.contains(QStringLiteral("Usage:"))) << qPrintable(run.err);
    }
    EXPECT_TRUE(filesUnder(root.path()).isEmpty());
}

TEST_F(BatchCommandLine, ConvertsAFolderAndNamesTheFilesThatFailed) {
    // The output folder is several levels deep and does not exist, so the run must create it.
    const QString in = path(QStringLiteral("in")), out = path(QStringLiteral("out/made/on/the/way"));
    savePicture(in + QStringLiteral("/a.png"), ridgePicture(64, 0));
    savePicture(in + QStringLiteral("/B.PNG"), ridgePicture(64, 3));
    savePicture(in + QStringLiteral("/sub/c.bmp"), ridgePicture(64, 5));
    savePicture(in + QStringLiteral("/left.tif"), ridgePicture(64, 7)); // not among the --from types
    // bad.png has a .png name, so it is picked up, and its failure to load is counted instead of
    // the file being skipped.
    writeFile(in + QStringLiteral("/bad.png"), "this is no picture");

    // Expected: a.png, B.PNG and sub/c.bmp are converted (3) and bad.png fails (1). left.tif is
    // neither converted nor counted. Exit 1 because one file failed. Outputs keep the base name,
    // take the new suffix, and land at the top of `out`: sub/c.bmp gives c.wsq.
    ToolRun run =
        convert({"--batch", in, out, "--to", "wsq", "--from", "png,bmp", "--recursive", "--jobs", "2"});
    EXPECT_EQ(run.exit, 1) << qPrintable(run.err);
    EXPECT_EQ(run.out, QStringLiteral("3 converted, 1 failed\n"));
    EXPECT_TRUE(
        run.err.startsWith(QStringLiteral("sulcara-convert: %1: ").arg(in + QStringLiteral("/bad.png"))))
        << qPrintable(run.err);
    // A single newline means stderr holds just the line naming bad.png.
    EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << qPrintable(run.err);
    EXPECT_EQ(filesUnder(out), QStringList({"B.wsq", "a.wsq", "c.wsq"}));

    QFile::remove(in + QStringLiteral("/bad.png"));
    // With no --from, every picture type is taken, so left.tif becomes left.png. Without
    // --recursive, sub/c.bmp is left out. "PNG" in upper case is accepted and gives lowercase .png
    // names.
    run = convert({"--batch", in, path(QStringLiteral("png")), "--to", "PNG"});
    EXPECT_EQ(run.exit, 0) << qPrintable(run.err);
    EXPECT_EQ(run.out, QStringLiteral("3 converted, 0 failed\n"));
    EXPECT_TRUE(run.err.isEmpty()) << qPrintable(run.err); // no progress bar when stderr is no terminal
    EXPECT_EQ(filesUnder(path(QStringLiteral("png"))), QStringList({"B.png", "a.png", "left.png"}));

    // The arguments are well formed, so a missing input folder is a run failure (exit 1), not a
    // usage error (exit 2).
    run = convert({"--batch", path(QStringLiteral("missing")), out, "--to", "wsq"});
    EXPECT_EQ(run.exit, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("missing"))) << qPrintable(run.err);
}

// Ctrl+C finishes the files being written and stops; the summary says so and only whole files
// are left.
TEST_F(BatchCommandLine, InterruptStopsTheRunLeavingWholeFiles) {
    const QString in = path(QStringLiteral("in")), out = path(QStringLiteral("out"));
    savePicture(in + QStringLiteral("/p000.png"), ridgePicture(320, 0));
    // 150 copies of a 320-pixel picture, with one worker, keep the run going long enough to
    // interrupt it midway. The names are padded to three digits: i = 7 gives p007.png.
    const int files = 150;
    for (int i = 1; i < files; ++i)
        ASSERT_TRUE(QFile::copy(in + QStringLiteral("/p000.png"),
                                in + QStringLiteral("/p%1.png").arg(i, 3, 10, QLatin1Char('0'))));
    QProcess tool;
    // Started through QProcess directly, since the test must signal the tool while it runs.
    tool.start(QStringLiteral(SULCARA_CONVERT_TOOL), {"--batch", in, out, "--to", "wsq", "--jobs", "1"});
    ASSERT_TRUE(tool.waitForStarted());
    // Interrupt once the run is under way (the first file is there).
    while (tool.state() == QProcess::Running && filesUnder(out).isEmpty())
        QThread::msleep(2);
    // SIGINT is the signal Ctrl+C sends; kill returns 0 once it is delivered.
    ASSERT_EQ(::kill(static_cast<pid_t>(tool.processId()), SIGINT), 0);
    ASSERT_TRUE(tool.waitForFinished(120000));
    // NormalExit with code 1 shows the tool caught the signal and ended itself, instead of being
    // killed by it.
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tool.exitCode(), 1);
    const QString summary = QString::fromUtf8(tool.readAllStandardOutput());
    EXPECT_TRUE(summary.endsWith(QStringLiteral(", 0 failed, stopped before the end\n")))
        << qPrintable(summary);
    const QStringList written = filesUnder(out);
    // The count in the summary must match the files actually present in `out`.
    EXPECT_EQ(summary,
              QStringLiteral("%1 converted, 0 failed, stopped before the end\n").arg(written.size()));
    EXPECT_LT(written.size(), files);
    // No dot-named file may remain among the outputs.
    for (const QString& name : written)
        EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << qPrintable(name);
}

TEST_F(BatchCommandLine, CertificationRuns) {
    const QString reference = path(QStringLiteral("reference")), results = path(QStringLiteral("results"));
    writeFile(path(QStringLiteral("print.pgm")), ridgePgm(96, 80));
    QDir().mkpath(reference + QStringLiteral("/sub"));
    // A single-file conversion places the one WSQ reference in reference/sub; x.pgm sits at the
    // top of the folder.
    ASSERT_EQ(convert({path(QStringLiteral("print.pgm")), reference + QStringLiteral("/sub/a.wsq")}).exit, 0);
    writeFile(reference + QStringLiteral("/x.pgm"), ridgePgm(96, 80));

    // Decoding takes only the WSQ file, so x.pgm is not counted. The subfolder is kept: sub/a.wsq
    // becomes sub/a.pgm.
    ToolRun run = convert({"--certify-decode", reference, results});
    EXPECT_EQ(run.exit, 0) << qPrintable(run.err);
    EXPECT_EQ(run.out, QStringLiteral("1 converted, 0 failed\n"));
    // 13 bytes is the header: "P5\n" (3) + "96 80\n" (6) + "255\n" (4).
    EXPECT_EQ(readFile(results + QStringLiteral("/sub/a.pgm")).left(13), QByteArray("P5\n96 80\n255\n"));

    run = convert({"--certify-encode", reference, results});
    EXPECT_EQ(run.exit, 0) << qPrintable(run.err);
    // Encoding takes x.pgm and writes it under encode/225 and encode/75. It also packs the results
    // folder into results.zip beside it. sub/a.pgm from the decode run is still there.
    EXPECT_EQ(run.out, QStringLiteral("1 converted, 0 failed, archive %1.zip\n").arg(results));
    EXPECT_EQ(filesUnder(results), QStringList({"encode/225/x.wsq", "encode/75/x.wsq", "sub/a.pgm"}));
    EXPECT_TRUE(QFileInfo(results + QStringLiteral(".zip")).size() > 0);

    // The first 100 bytes of the grey map: its header promises more pixels than follow. The run
    // must fail and write no encode/75/cut.wsq.
    writeFile(reference + QStringLiteral("/cut.pgm"), ridgePgm(96, 80).left(100));
    run = convert({"--certify-encode", reference, results});
    EXPECT_EQ(run.exit, 1);
    EXPECT_TRUE(run.err.contains(reference + QStringLiteral("/cut.pgm: grey map is cut short")))
        << qPrintable(run.err);
    EXPECT_FALSE(QFileInfo::exists(results + QStringLiteral("/encode/75/cut.wsq")));
}

} // namespace
