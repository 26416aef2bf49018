#include "batch_converter.h"
#include "batch_fixtures.h"
#include "fault_injection.h"
#include "picture_io.h"
#include "resolution.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace sulcara;
using namespace sulcara::batch;
using namespace sulcara::testing;

namespace {

struct Recorded {
    RunSummary summary;
    std::vector<FormatProgress> progress;
    QStringList converted; // outputs, in the order they were reported
    QStringList failed;    // inputs
    int pictures = 0;
    bool lastCarriedPicture = false;
};

// Runs the job to its end; `beforeStart` may connect more handlers, `afterStart` acts at once.
Recorded runJob(const ConversionJob& job, const std::function<void(BatchConverter&)>& beforeStart = {},
                const std::function<void(BatchConverter&)>& afterStart = {}) {
    Recorded r;
    BatchConverter converter;
    QObject::connect(&converter, &BatchConverter::fileConverted,
                     [&r](const QString&, const QString& output, const QImage& picture) {
                         r.converted << output;
                         r.pictures += picture.isNull() ? 0 : 1;
                         r.lastCarriedPicture = !picture.isNull();
                     });
    QObject::connect(&converter, &BatchConverter::fileFailed,
                     [&r](const QString& input, const QString&) { r.failed << input; });
    QObject::connect(&converter, &BatchConverter::progress,
                     [&r](const FormatProgress& p) { r.progress.push_back(p); });
    QObject::connect(&converter, &BatchConverter::finished, [&r](const RunSummary& s) { r.summary = s; });
    if (beforeStart) beforeStart(converter);
    converter.start(job);
    if (afterStart) afterStart(converter);
    EXPECT_TRUE(converter.waitForFinished(120000));
    EXPECT_FALSE(converter.isRunning());
    return r;
}

ConversionJob jobFor(const QString& in, const QString& out, std::vector<FileType> types, int workers = 1) {
    ConversionJob job;
    job.inputDirectory = in;
    job.outputDirectory = out;
    job.inputTypes = std::move(types);
    job.workers = workers;
    return job;
}

class BatchConverterTest : public ::testing::Test {
  protected:
    QTemporaryDir root;
    QString in() const { return root.filePath(QStringLiteral("in")); }
    QString out() const { return root.filePath(QStringLiteral("out")); }
    QString inFile(const QString& name) const { return in() + QLatin1Char('/') + name; }
    QString outFile(const QString& name) const { return out() + QLatin1Char('/') + name; }
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        QDir().mkpath(in());
        QDir().mkpath(out());
    }
};

TEST(BatchProgress, PercentOfAPassRoundsHalvesToEven) {
    const struct {
        int done, count, percent;
    } cases[] = {
        {1, 1, 100},                           // one file: no division by zero
        {1, 2, 0},   {2, 2, 100},              // the first of two shows 0, the last 100
        {1, 3, 0},   {2, 3, 50},  {3, 3, 100}, //
        {2, 9, 12},  {4, 9, 38},  {6, 9, 62},  // 12.5, 37.5, 62.5: halves go to the even neighbour
        {2, 4, 33},  {3, 4, 67},               // 33.3 and 66.7
        {2, 201, 0}, {3, 201, 1}, {101, 201, 50},
    };
    for (const auto& c : cases)
        EXPECT_EQ(progressPercent(c.done, c.count), c.percent) << c.done << " of " << c.count;
}

// Passes run in table order whatever order the types are given in; within a pass the path later
// in sort order wins a shared output name; a pass sees what earlier passes wrote.
TEST_F(BatchConverterTest, PassesInTableOrderAndTheLaterFileWins) {
    writePicture(inFile(QStringLiteral("x.png")), greyPicture(48, 48, 200));
    writePicture(inFile(QStringLiteral("x.bmp")), greyPicture(48, 48, 40));
    // One tinted pixel keeps the TGA files in true colour, which every TGA reader takes.
    writePicture(inFile(QStringLiteral("a/y.tga")), tinted(greyPicture(48, 48, 60)));
    writePicture(inFile(QStringLiteral("b/y.tga")), tinted(greyPicture(48, 48, 160)));
    writePicture(inFile(QStringLiteral("z.bmp")), greyPicture(64, 48, 100));

    ConversionJob job = jobFor(in(), out(), {FileType::Tga, FileType::Png, FileType::Bmp}, 1);
    job.includeSubdirectories = true;
    const Recorded r = runJob(job);
    EXPECT_EQ(r.summary.converted, 5);
    EXPECT_TRUE(r.summary.failed.empty());
    EXPECT_EQ(filesUnder(out()), QStringList({"x.wsq", "y.wsq", "z.wsq"}));
    EXPECT_NEAR(middleGrey(outFile(QStringLiteral("x.wsq"))), 200,
                12); // the PNG pass comes after the BMP pass
    EXPECT_NEAR(middleGrey(outFile(QStringLiteral("y.wsq"))), 160, 12); // b/y.tga sorts after a/y.tga
    EXPECT_TRUE(r.lastCarriedPicture); // the window shows the last converted picture

    // Into the input folder itself: the PNG pass picks up what the BMP pass wrote there (and
    // writes it back in place); the WSQ pass, which comes first, never sees the new WSQ files.
    ConversionJob toPng = jobFor(in(), in(), {FileType::Bmp, FileType::Png}, 2);
    toPng.outputType = FileType::Png;
    const Recorded again = runJob(toPng);
    EXPECT_EQ(again.summary.converted, 2 + 2);
    EXPECT_EQ(again.summary.listed, 4);
    const Recorded wsqFirst = runJob(jobFor(in(), in(), {FileType::Bmp, FileType::Wsq}, 2));
    EXPECT_EQ(wsqFirst.summary.converted, 2);
}

// A row's pass takes the files of its other names too: scan.tiff with the TIF row, photo.jfif
// and photo.JPEG with the JPG row, print.j2k with the JPC row.
TEST_F(BatchConverterTest, PassesTakeTheOtherNamesOfTheirTypes) {
    writePicture(inFile(QStringLiteral("a.tif")), greyPicture(32, 32, 50));
    writePicture(inFile(QStringLiteral("b.tiff")), greyPicture(32, 32, 90));
    writePicture(inFile(QStringLiteral("c.jfif")), greyPicture(32, 32, 130));
    writePicture(inFile(QStringLiteral("d.JPEG")), greyPicture(32, 32, 170));
    writePicture(inFile(QStringLiteral("e.j2k")), greyPicture(32, 32, 210));
    writePicture(inFile(QStringLiteral("f.png")), greyPicture(32, 32, 250));
    const Recorded r = runJob(jobFor(in(), out(), {FileType::Tif, FileType::Jpg, FileType::Jpc}));
    EXPECT_TRUE(r.summary.failed.empty());
    EXPECT_EQ(filesUnder(out()), QStringList({"a.wsq", "b.wsq", "c.wsq", "d.wsq", "e.wsq"}));
    EXPECT_NEAR(middleGrey(outFile(QStringLiteral("e.wsq"))), 210, 12);
}

// The same bytes whatever the number of workers, also where inputs share an output name.
// Into WSQ, each picture keeps the resolution its file records and one without gets 500 ppi,
// unless the run asks for a resolution of its own.
TEST_F(BatchConverterTest, WsqTakesEachPicturesResolutionUnlessOneIsGiven) {
    QImage scan = greyPicture(48, 48, 120);
    recordPpi(&scan, 1000);
    writePicture(inFile(QStringLiteral("scan.tif")), scan);
    writePicture(inFile(QStringLiteral("plain.png")), greyPicture(48, 48, 120));
    const auto ppiOf = [this](const char* name) {
        DecodedPicture decoded;
        QString error;
        return loadPictureFromFile(outFile(QLatin1String(name)), &decoded, &error) ? decoded.ppi : 0;
    };

    ConversionJob job = jobFor(in(), out(), {FileType::Tif, FileType::Png}, 2);
    ASSERT_EQ(runJob(job).summary.converted, 2);
    EXPECT_EQ(ppiOf("scan.wsq"), 1000);
    EXPECT_EQ(ppiOf("plain.wsq"), 500);

    job.wsq.ppi = 600;
    ASSERT_EQ(runJob(job).summary.converted, 2);
    EXPECT_EQ(ppiOf("scan.wsq"), 600);
    EXPECT_EQ(ppiOf("plain.wsq"), 600);
}

TEST_F(BatchConverterTest, OneOrSeveralWorkersWriteTheSameBytes) {
    for (int i = 0; i < 12; ++i)
        writePicture(inFile(QStringLiteral("d%1/p%2.png").arg(i % 3).arg(i % 5)),
                     greyPicture(48 + i, 48, 20 * i));
    const QString outOne = root.filePath(QStringLiteral("one")),
                  outThree = root.filePath(QStringLiteral("three"));
    ConversionJob job = jobFor(in(), outOne, {FileType::Png}, 1);
    job.includeSubdirectories = true;
    runJob(job);
    job.outputDirectory = outThree;
    job.workers = 3;
    const Recorded r = runJob(job);
    EXPECT_EQ(r.summary.converted, 12);
    EXPECT_TRUE(r.lastCarriedPicture);
    const QStringList names = filesUnder(outOne);
    ASSERT_EQ(names.size(), 5);
    EXPECT_EQ(filesUnder(outThree), names);
    for (const QString& name : names)
        EXPECT_EQ(readBytes(outOne + QLatin1Char('/') + name), readBytes(outThree + QLatin1Char('/') + name))
            << qPrintable(name);
}

// Subfolders only when asked, written flat; masks match without regard to case.
TEST_F(BatchConverterTest, SubfoldersFlatIntoTheOutputFolder) {
    writePicture(inFile(QStringLiteral("top.jpg")), greyPicture(48, 48, 90));
    writePicture(inFile(QStringLiteral("SHOUT.JPG")), greyPicture(48, 48, 90));
    writePicture(inFile(QStringLiteral("sub/deeper/y.jpg")), greyPicture(48, 48, 90));
    for (const bool subfolders : {false, true}) {
        QDir(out()).removeRecursively();
        ConversionJob job = jobFor(in(), out(), {FileType::Jpg}, 2);
        job.outputType = FileType::Png;
        job.includeSubdirectories = subfolders;
        runJob(job);
        const QStringList expected = subfolders ? QStringList({"SHOUT.png", "top.png", "y.png"})
                                                : QStringList({"SHOUT.png", "top.png"});
        EXPECT_EQ(filesUnder(out()), expected) << "subfolders: " << subfolders;
    }
}

// A file that cannot be opened is reported and skipped; nothing is written for it and the files
// around it are converted.
TEST_F(BatchConverterTest, ABadFileIsSkippedAndReported) {
    writePicture(inFile(QStringLiteral("a.bmp")), greyPicture(48, 48, 50));
    writeBytes(inFile(QStringLiteral("b.bmp")), "BM not a bitmap at all");
    writeBytes(inFile(QStringLiteral("c.bmp")), QByteArray());
    writePicture(inFile(QStringLiteral("d.bmp")), greyPicture(48, 48, 50));
    writeBytes(inFile(QStringLiteral("e.wsq")),
               QByteArray("\xff\xa0\xff\xa8\x00\x02", 6) + QByteArray(40, 'x'));
    for (const int workers : {1, 2}) {
        QDir(out()).removeRecursively();
        const Recorded r = runJob(jobFor(in(), out(), {FileType::Wsq, FileType::Bmp}, workers));
        EXPECT_EQ(r.summary.converted, 2);
        ASSERT_EQ(r.summary.failed.size(), 3u);
        EXPECT_EQ(r.summary.failed[0].path, inFile(QStringLiteral("b.bmp")));
        EXPECT_EQ(r.summary.failed[1].path, inFile(QStringLiteral("c.bmp")));
        EXPECT_EQ(r.summary.failed[1].reason, QStringLiteral("the file is empty"));
        EXPECT_EQ(r.summary.failed[2].path, inFile(QStringLiteral("e.wsq")));
        for (const FileFailure& f : r.summary.failed)
            EXPECT_FALSE(f.reason.isEmpty()) << qPrintable(f.path);
        EXPECT_EQ(r.failed.size(), 3);
        EXPECT_EQ(filesUnder(out()), QStringList({"a.wsq", "d.wsq"}));
        EXPECT_FALSE(r.summary.stopped);
        EXPECT_FALSE(r.summary.listingFailed);
    }
}

TEST_F(BatchConverterTest, ProgressOfOneAndTwoFilePasses) {
    writePicture(inFile(QStringLiteral("only.gif")), greyPicture(48, 48, 10));
    writePicture(inFile(QStringLiteral("first.tif")), greyPicture(48, 48, 10));
    writeBytes(inFile(QStringLiteral("second.tif")), "not a tiff"); // a failed file counts as done too
    const Recorded r = runJob(jobFor(in(), out(), {FileType::Tif, FileType::Gif}, 2));
    ASSERT_EQ(r.progress.size(), 3u);
    EXPECT_EQ(r.progress[0].mask, QStringLiteral("*.gif"));
    EXPECT_EQ(r.progress[0].percent, 100);
    EXPECT_EQ(r.progress[1].mask, QStringLiteral("*.tif"));
    EXPECT_EQ(r.progress[1].format, FileType::Tif);
    EXPECT_EQ(std::make_tuple(r.progress[1].done, r.progress[1].count, r.progress[1].percent),
              std::make_tuple(1, 2, 0));
    EXPECT_EQ(std::make_tuple(r.progress[2].done, r.progress[2].count, r.progress[2].percent),
              std::make_tuple(2, 2, 100));
}

TEST_F(BatchConverterTest, AnInputFolderThatCannotBeListedEndsTheRun) {
    const Recorded r = runJob(jobFor(root.filePath(QStringLiteral("gone")), out(), {FileType::Png}));
    EXPECT_TRUE(r.summary.listingFailed);
    EXPECT_TRUE(r.summary.listingError.contains(QStringLiteral("gone")))
        << qPrintable(r.summary.listingError);
    EXPECT_EQ(r.summary.converted, 0);
}

// Stopping finishes the files being written and starts no more: what is reported is what is on
// the disk, and no partial or temporary file is left.
TEST_F(BatchConverterTest, StopLeavesOnlyWholeFiles) {
    for (int i = 0; i < 40; ++i)
        writePicture(inFile(QStringLiteral("p%1.png").arg(i, 2, 10, QLatin1Char('0'))),
                     greyPicture(64, 64, 3 * i));
    const auto checkStopped = [&](const Recorded& r, int atMost) {
        EXPECT_TRUE(r.summary.stopped);
        EXPECT_TRUE(r.summary.failed.empty());
        EXPECT_LE(r.summary.converted, atMost);
        EXPECT_EQ(r.converted.size(), r.summary.converted);
        QStringList reported;
        for (const QString& output : r.converted)
            reported << QDir(out()).relativeFilePath(output);
        reported.sort();
        EXPECT_EQ(filesUnder(out()), reported); // no temporary files either
        for (const QString& output : r.converted)
            EXPECT_GT(middleGrey(output), -1) << qPrintable(output);
    };
    // Asked at once: at most the file each worker had begun.
    for (const int workers : {1, 2}) {
        QDir(out()).removeRecursively();
        const Recorded r = runJob(jobFor(in(), out(), {FileType::Png}, workers), {},
                                  [](BatchConverter& c) { c.requestStop(); });
        checkStopped(r, workers);
    }
    // Asked from the first converted file.
    QDir(out()).removeRecursively();
    const Recorded r = runJob(jobFor(in(), out(), {FileType::Png}, 1), [](BatchConverter& c) {
        QObject::connect(&c, &BatchConverter::fileConverted, &c, &BatchConverter::requestStop);
    });
    checkStopped(r, 40);
    EXPECT_GE(r.summary.converted, 1);

    // A converter destroyed in the middle of a run stops it and waits for it.
    QDir(out()).removeRecursively();
    {
        BatchConverter converter;
        converter.start(jobFor(in(), out(), {FileType::Png}, 2));
    }
    for (const QString& name : filesUnder(out()))
        EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << qPrintable(name);
}

TEST(BatchOutputFolder, CreatedWithItsParentsOrRefusedWithAReason) {
    QTemporaryDir root;
    QString reason;
    EXPECT_TRUE(createOutputDirectory(root.filePath(QStringLiteral("a/b/c")), &reason));
    EXPECT_TRUE(QFileInfo(root.filePath(QStringLiteral("a/b/c"))).isDir());
    EXPECT_TRUE(createOutputDirectory(root.filePath(QStringLiteral("a/b/c")), &reason)); // already there
    writeBytes(root.filePath(QStringLiteral("file")), "x");
    EXPECT_FALSE(createOutputDirectory(root.filePath(QStringLiteral("file")), &reason));
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_FALSE(createOutputDirectory(root.filePath(QStringLiteral("file/below")), &reason));
    EXPECT_FALSE(reason.isEmpty());
}

} // namespace

namespace {

// A full disk costs no file: the outputs that were there stay as they were, each file that could
// not be written is reported with the system's reason, and no temporary file is left behind.
TEST_F(BatchConverterTest, FullDiskKeepsTheOldOutputs) {
    SmallDisk disk(1024 * 1024);
    if (!disk.available()) GTEST_SKIP() << disk.why().toStdString();
    for (const char* name : {"a.png", "b.png", "c.png"})
        writePicture(inFile(QLatin1String(name)), greyPicture(200, 160, 90));
    const QByteArray old("the previous conversion");
    writeBytes(disk.filePath(QStringLiteral("a.tif")), old);
    disk.fill();

    ConversionJob job = jobFor(in(), disk.path(), {FileType::Png}, 2);
    job.outputType = FileType::Tif;
    const Recorded r = runJob(job);
    EXPECT_EQ(r.summary.converted, 0);
    ASSERT_EQ(r.summary.failed.size(), 3u);
    for (const FileFailure& failure : r.summary.failed)
        EXPECT_TRUE(failure.reason.contains(QLatin1String("no space left on device")))
            << failure.reason.toStdString();
    EXPECT_EQ(readBytes(disk.filePath(QStringLiteral("a.tif"))), old);
    QStringList left = filesUnder(disk.path());
    left.removeAll(QStringLiteral("a.tif"));
    EXPECT_EQ(left.size(), 1)
        << left.join(QLatin1Char(' ')).toStdString(); // only the file that fills the disk
}

} // namespace
