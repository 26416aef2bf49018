/*
 * Exercises the two certification passes on temporary folder trees: the first decodes every WSQ
 * file under a reference folder into a grey map at the same relative path, and the second encodes
 * every grey map at two rates into encode/75 and encode/225, then zips the results folder into an
 * archive beside it. The certify helper starts a CertificationRun, records what its progress,
 * fileFailed and finished signals report, may ask it to stop at once, and then waits for it. Other
 * tests pin down how parseCertificationPgm reads or refuses a grey map header, and how
 * writeFolderArchive replaces an archive only when the new one is complete.
 */
#include "batch_fixtures.h"
#include "certification_run.h"
#include "fault_injection.h"
#include "pgm.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zip.h>

using namespace sulcara;
using namespace sulcara::batch;
using namespace sulcara::testing;

namespace {

// Builds a binary grey map file of the given size and level. Each pixel of the picture is reduced
// to one grey byte with qGray, row by row, then encoded with encodePgm and copied into a
// QByteArray so writeBytes can store it.
QByteArray pgmFile(int width, int height, int level) {
    const QImage picture = greyPicture(width, height, level);
    std::vector<unsigned char> grey;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            grey.push_back(static_cast<unsigned char>(qGray(picture.pixel(x, y))));
    const std::vector<unsigned char> file = encodePgm(grey.data(), width, height);
    return QByteArray(reinterpret_cast<const char*>(file.data()), static_cast<qsizetype>(file.size()));
}

// Holds what one run reported. summary is filled by the finished signal, lastProgress keeps only
// the latest done/count pair, and failedSignals counts every fileFailed emission so it can be
// checked against summary.failed.
struct CertificationRecord {
    CertificationSummary summary;
    std::pair<int, int> lastProgress{0, 0};
    int failedSignals = 0;
};

enum class Pass { DecodeWsq, EncodePgm };

// The lambdas capture r by reference, and their connections end when run is destroyed at the end
// of certify. With stopAtOnce, the stop is requested right after the pass is started.
// waitForFinished gets 120000 ms (two minutes); a timeout fails only the expectation, and the
// record is still returned.
CertificationRecord certify(Pass which, const QString& reference, const QString& results, int workers,
                            bool stopAtOnce = false) {
    CertificationRecord r;
    CertificationRun run;
    run.setWorkers(workers);
    QObject::connect(&run, &CertificationRun::progress, [&r](int done, int count) {
        r.lastProgress = {done, count};
    });
    QObject::connect(&run, &CertificationRun::fileFailed,
                     [&r](const QString&, const QString&) { ++r.failedSignals; });
    QObject::connect(&run, &CertificationRun::finished,
                     [&r](const CertificationSummary& s) { r.summary = s; });
    if (which == Pass::DecodeWsq)
        run.decodeWsqTree(reference, results);
    else
        run.encodePgmTree(reference, results);
    if (stopAtOnce) run.requestStop();
    EXPECT_TRUE(run.waitForFinished(120000));
    return r;
}

// ---- Grey maps as the certification runs read them ----

TEST(CertificationPgm, ReadsSizeFromTheSecondLineLikeAtoi) {
    const std::string pixels6 = "abcdef";
    // Each field is 127 characters (126 zeros and a digit), so the size line is 127 + 1 + 127 =
    // 255 bytes, the longest accepted; the leading zeros still read as 3 and 2.
    const std::string width127 = std::string(126, '0') + "3", height127 = std::string(126, '0') + "2";
    // Sizes are read the way atoi reads text: leading blanks and a plus sign are taken and
    // anything after the digits is ignored. The first and third lines are not checked, and bytes
    // after the six pixels are dropped.
    const struct {
        std::string file;
        int width, height;
    } cases[] = {
        {"P5\n3 2\n255\n" + pixels6, 3, 2},
        {"P5\n3  2\n255\n" + pixels6, 3, 2},                           // two spaces: the height text is " 2"
        {"anything\n\t3 +2 and more\nmax\n" + pixels6 + "tail", 3, 2}, // nothing else is checked
        {"P5\r\n3 2\r\n255\r\n" + pixels6, 3, 2},
        {"P5\n" + width127 + " " + height127 + "\n255\n" + pixels6, 3, 2}, // the longest line: 255 bytes
    };
    for (const auto& c : cases) {
        GreyRaster grey;
        std::string reason;
        ASSERT_TRUE(parseCertificationPgm(reinterpret_cast<const unsigned char*>(c.file.data()),
                                          c.file.size(), &grey, &reason))
            << reason << " in " << c.file;
        EXPECT_EQ(grey.width, c.width);
        EXPECT_EQ(grey.height, c.height);
        EXPECT_EQ(std::string(grey.pixels.begin(), grey.pixels.end()), pixels6);
    }
    // Two spaces between 640 and 480 still give 640 x 480, and all 640 * 480 = 307200 pixel bytes
    // are taken.
    const std::string wide = "P5\n640  480\n255\n" + std::string(640 * 480, '\x7f');
    GreyRaster grey;
    std::string reason;
    ASSERT_TRUE(parseCertificationPgm(reinterpret_cast<const unsigned char*>(wide.data()), wide.size(), &grey,
                                      &reason));
    EXPECT_EQ(std::make_pair(grey.width, grey.height), std::make_pair(640, 480));
}

TEST(CertificationPgm, RefusesWhatItCannotUseWithAReason) {
    // Expected reasons are matched as substrings. Anything shorter than three lines is cut short.
    // A missing space gives 0 x 0. Zero, negative, oversized and overflowing sizes are unusable.
    // Too few pixel bytes report how many of width * height arrived. A size line over 255 bytes
    // (126 + 1 + 130 = 257 here) or a field over 127 characters is refused even when its value is
    // small.
    const struct {
        std::string file;
        const char* reason;
    } cases[] = {
        {"", "cut short"},
        {"P5", "cut short"},
        {"P5\n3 2", "cut short"},
        {"P5\n3 2\n255", "cut short"},
        {"P5\n640x480\n255\n" + std::string(10, 'x'), "no usable size: 0 x 0"}, // no space
        {"P5\n0 5\n255\n", "no usable size"},
        {"P5\n-3 2\n255\n" + std::string(6, 'x'), "no usable size"},
        {"P5\n100000 1001\n255\n", "no usable size"},            // beyond what the codec takes
        {"P5\n99999999999999999999 1\n255\n", "no usable size"}, // would overflow
        {"P5\n3 2\n255\nabcde", "5 of 6 pixel bytes"},
        {"P5\n3 2\n255\n", "0 of 6 pixel bytes"},
        {"P5\n" + std::string(125, '0') + "3 " + std::string(129, '0') + "2\n255\nabcdef",
         "longer than 255 bytes"},
        {"P5\n" + std::string(127, '0') + "3 2\n255\nabcdef", "longer than 127"},
        {"P5\n3 " + std::string(127, '0') + "2\n255\nabcdef", "longer than 127"},
    };
    for (const auto& c : cases) {
        GreyRaster grey;
        std::string reason;
        EXPECT_FALSE(parseCertificationPgm(reinterpret_cast<const unsigned char*>(c.file.data()),
                                           c.file.size(), &grey, &reason))
            << c.file;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason << " for " << c.file.substr(0, 40);
    }
}

// ---- Run 1 ----

TEST(CertificationRun, DecodesEveryWsqOfTheTreeIntoGreyMapsAtTheSamePlaces) {
    QTemporaryDir root;
    const QString reference = root.filePath(QStringLiteral("reference")),
                  results = root.filePath(QStringLiteral("results"));
    // Five inputs: two decodable WSQ files (one in a subfolder, one with an upper-case extension),
    // one whose bytes are not WSQ, one empty file, and a text file that is not picked up at all.
    writePicture(reference + QStringLiteral("/sub/a.wsq"), greyPicture(545, 622, 120));
    writePicture(reference + QStringLiteral("/B.WSQ"), greyPicture(64, 48, 30));
    writeBytes(reference + QStringLiteral("/broken.wsq"), QByteArray("\xff\xa0 not wsq", 10));
    writeBytes(reference + QStringLiteral("/empty.wsq"), QByteArray());
    writeBytes(reference + QStringLiteral("/note.txt"), "left alone");

    // Both worker counts must give the same result, so the results folder is cleared before each
    // pass. Failures come back ordered by path (broken before empty), progress ends at 4 of 4
    // because only the four .wsq files count, and outputs get a lower-case .pgm extension.
    for (const int workers : {1, 2}) {
        QDir(results).removeRecursively();
        const CertificationRecord r = certify(Pass::DecodeWsq, reference, results, workers);
        EXPECT_EQ(r.summary.converted, 2);
        ASSERT_EQ(r.summary.failed.size(), 2u);
        EXPECT_TRUE(r.summary.failed[0].path.endsWith(QStringLiteral("broken.wsq")));
        EXPECT_TRUE(r.summary.failed[1].path.endsWith(QStringLiteral("empty.wsq")));
        EXPECT_EQ(r.failedSignals, 2);
        EXPECT_EQ(r.lastProgress, std::make_pair(4, 4));
        EXPECT_EQ(filesUnder(results), QStringList({"B.pgm", "sub/a.pgm"}));
    }
    // The grey map is a 15-byte header, 'P5\n' (3) + '545 622\n' (8) + '255\n' (4), followed by
    // 545 * 622 = 338990 pixel bytes. Those bytes must equal what PictureWorkState decodes from
    // the same WSQ file.
    const QByteArray pgm = readBytes(results + QStringLiteral("/sub/a.pgm"));
    ASSERT_EQ(pgm.size(), 15 + 545 * 622);
    EXPECT_EQ(pgm.left(15), QByteArray("P5\n545 622\n255\n"));
    PictureWorkState state;
    ASSERT_TRUE(state.openFile(reference + QStringLiteral("/sub/a.wsq")).opened());
    EXPECT_EQ(pgm.mid(15),
              QByteArray(reinterpret_cast<const char*>(state.output_data_stream.get()), 545 * 622));
}

// ---- Run 2 ----

TEST(CertificationRun, EncodesEveryGreyMapAtBothRatesAndArchivesTheResults) {
    QTemporaryDir root;
    const QString reference = root.filePath(QStringLiteral("reference")),
                  results = root.filePath(QStringLiteral("results"));
    // Both b.pgm files map to the same encode/<rate>/b.wsq, because subfolders are not kept under
    // encode. The middle grey checked below is therefore about 200, not 40.
    writeBytes(reference + QStringLiteral("/one/b.pgm"), pgmFile(48, 40, 40));
    writeBytes(reference + QStringLiteral("/two/b.pgm"), pgmFile(48, 40, 200)); // sorts later: wins
    writeBytes(reference + QStringLiteral("/c.pgm"), pgmFile(64, 48, 90));
    // The first 200 bytes of a 64 x 48 grey map hold its header and only part of its pixels, so it
    // fails with a 'pixel bytes' reason and gives no output.
    writeBytes(reference + QStringLiteral("/bad.pgm"), pgmFile(64, 48, 90).left(200));
    // A file already in the results folder is kept, and it also goes into the archive.
    writeBytes(results + QStringLiteral("/earlier/kept.pgm"), "from run 1");

    // The results path ends in a slash, yet the archive still lands beside the folder as
    // results.zip.
    const CertificationRecord r = certify(Pass::EncodePgm, reference, results + QLatin1Char('/'), 2);
    EXPECT_EQ(r.summary.converted, 3);
    ASSERT_EQ(r.summary.failed.size(), 1u);
    EXPECT_TRUE(r.summary.failed[0].reason.contains(QStringLiteral("pixel bytes")))
        << qPrintable(r.summary.failed[0].reason);
    const QStringList files = filesUnder(results);
    EXPECT_EQ(files, QStringList({"earlier/kept.pgm", "encode/225/b.wsq", "encode/225/c.wsq",
                                  "encode/75/b.wsq", "encode/75/c.wsq"}));
    // At both rates the middle grey of b lies within 12 of 200, and c's 75 file must be smaller
    // than its 225 file.
    EXPECT_NEAR(middleGrey(results + QStringLiteral("/encode/75/b.wsq")), 200, 12);
    EXPECT_NEAR(middleGrey(results + QStringLiteral("/encode/225/b.wsq")), 200, 12);
    EXPECT_LT(readBytes(results + QStringLiteral("/encode/75/c.wsq")).size(),
              readBytes(results + QStringLiteral("/encode/225/c.wsq")).size());

    // The archive beside the folder holds every file of it, deflated, under its relative path.
    const QString archive = root.filePath(QStringLiteral("results.zip"));
    EXPECT_EQ(r.summary.archivePath, archive);
    EXPECT_TRUE(r.summary.archiveError.isEmpty()) << qPrintable(r.summary.archiveError);
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &error);
    ASSERT_NE(zip, nullptr) << error;
    QStringList names;
    // Entries are read in index order and compared with filesUnder's list, so the archive must
    // hold exactly the folder's files in that order, each deflated and byte-equal to the file on
    // disk.
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t stat;
        ASSERT_EQ(zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat), 0);
        names << QString::fromUtf8(stat.name);
        EXPECT_EQ(stat.comp_method, ZIP_CM_DEFLATE) << stat.name;
        QByteArray content(static_cast<qsizetype>(stat.size), '\0');
        zip_file_t* entry = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(zip_fread(entry, content.data(), stat.size), static_cast<zip_int64_t>(stat.size));
        zip_fclose(entry);
        EXPECT_EQ(content, readBytes(results + QLatin1Char('/') + names.last())) << stat.name;
    }
    zip_close(zip);
    EXPECT_EQ(names, files);
}

// For both passes, a reference folder that does not exist is reported as a listing failure with a
// reason. A stop requested at once marks the summary stopped, sets no archive path and leaves no
// results.zip.
TEST(CertificationRun, AMissingReferenceFolderOrAStopWritesNothing) {
    QTemporaryDir root;
    const QString results = root.filePath(QStringLiteral("results"));
    for (const Pass which : {Pass::DecodeWsq, Pass::EncodePgm}) {
        const CertificationRecord r = certify(which, root.filePath(QStringLiteral("missing")), results, 1);
        EXPECT_TRUE(r.summary.listingFailed);
        EXPECT_FALSE(r.summary.listingError.isEmpty());
    }
    writeBytes(root.filePath(QStringLiteral("reference/a.pgm")), pgmFile(48, 48, 10));
    const CertificationRecord stopped =
        certify(Pass::EncodePgm, root.filePath(QStringLiteral("reference")), results, 1, true);
    EXPECT_TRUE(stopped.summary.stopped);
    EXPECT_TRUE(stopped.summary.archivePath.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("results.zip"))));
}

// A failed archive write leaves the previous archive as it was and no temporary file beside it.
TEST(CertificationArchive, ReplacedOnlyWhenComplete) {
    QTemporaryDir root;
    const QString results = root.filePath(QStringLiteral("results"));
    writeBytes(results + QStringLiteral("/small.txt"), "small");
    // The 300 KiB of seeded random words cannot deflate below the 64 KiB file size limit set
    // below, so the archive write must fail partway. fillRange counts in 32-bit words: 307200 / 4
    // = 76800.
    QByteArray noise(300 * 1024, '\0');
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    writeBytes(results + QStringLiteral("/encode/75/noise.wsq"), noise);
    const QString archive = certificationArchivePath(results);
    writeBytes(archive, "the archive of an earlier run");
    QString reason;
    {
        // The limit holds only inside this block, so the second write below runs without it.
        FileSizeLimit limit(64 * 1024);
        EXPECT_FALSE(writeFolderArchive(results, archive, &reason));
    }
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_EQ(readBytes(archive), QByteArray("the archive of an earlier run"));
    // The exact listing shows that no temporary archive is left beside the old one.
    EXPECT_EQ(filesUnder(root.path()),
              QStringList({"results.zip", "results/encode/75/noise.wsq", "results/small.txt"}));

    ASSERT_TRUE(writeFolderArchive(results, archive, &reason)) << qPrintable(reason);
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &error);
    ASSERT_NE(zip, nullptr);
    // Two entries: small.txt and encode/75/noise.wsq.
    EXPECT_EQ(zip_get_num_entries(zip, 0), 2);
    zip_close(zip);

    // An empty folder still gives an archive (one without entries).
    const QString empty = root.filePath(QStringLiteral("empty"));
    QDir().mkpath(empty);
    ASSERT_TRUE(writeFolderArchive(empty, certificationArchivePath(empty), &reason)) << qPrintable(reason);
    zip = zip_open(QFile::encodeName(certificationArchivePath(empty)).constData(), ZIP_RDONLY, &error);
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(zip_get_num_entries(zip, 0), 0);
    zip_close(zip);
}

} // namespace
