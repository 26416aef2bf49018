// Whole-file reading that refuses what is not a picture file before reading it, and writing that
// never costs the user the file that was there: checked with a real full disk and a real file
// size limit, not by hoping the machine is full.
#include "fault_injection.h"
#include "file_io.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace sulcara {
namespace {

class FileIo : public ::testing::Test {
  protected:
    QTemporaryDir folder;
    QString pathOf(const QString& name) const { return folder.filePath(name); }
    static QByteArray contentOf(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    static void put(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    static QStringList filesIn(const QString& path) {
        return QDir(path).entryList(
            QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    }
    static QByteArray pattern(qsizetype size) {
        QByteArray bytes(size, '\0');
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i * 7 + i / 251);
        return bytes;
    }
};

TEST_F(FileIo, ReadsAFileWholeUpToTheLimit) {
    const QByteArray bytes = pattern(300000);
    put(pathOf("a.wsq"), bytes);
    put(pathOf("empty.wsq"), {});
    QByteArray read;
    QString reason;
    ASSERT_TRUE(readWholeFile(pathOf("a.wsq"), &read, &reason)) << reason.toStdString();
    EXPECT_EQ(read, bytes);
    ASSERT_TRUE(readWholeFile(pathOf("a.wsq"), &read, &reason, bytes.size()))
        << "a file of exactly the limit";
    EXPECT_EQ(read, bytes);
    ASSERT_TRUE(readWholeFile(pathOf("empty.wsq"), &read, &reason));
    EXPECT_TRUE(read.isEmpty());
}

TEST_F(FileIo, RefusesWhatIsNotAPictureFileBeforeReadingIt) {
    const QString fifo = pathOf("pipe.wsq");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Announces 3 GiB without taking any disk: must be refused by its size, not read.
    const QString sparse = pathOf("huge.wsq");
    put(sparse, {});
    ASSERT_TRUE(QFile::resize(sparse, qint64(3) << 30));
    put(pathOf("eleven.wsq"), pattern(11));
    const struct {
        QString path;
        qint64 limit;
        QString reason;
    } cases[] = {
        {folder.path(), kLargestInputFile, "it is a folder, not a file"},
        {"/dev/zero", kLargestInputFile, "it is a device, not a file"},
        {fifo, kLargestInputFile, "it is a pipe, not a file"},
        {sparse, kLargestInputFile, "the file is larger than 1 GiB, more than any picture file can need"},
        {pathOf("eleven.wsq"), 10, "the file is larger than 10 bytes, more than any picture file can need"},
        {pathOf("missing.wsq"), kLargestInputFile, "no such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QByteArray read("untouched");
        QString reason;
        EXPECT_FALSE(readWholeFile(c.path, &read, &reason, c.limit));
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(read, QByteArray("untouched"));
    }
}

// What a full disk or a size limit does to a save: the write fails with the system's reason, the
// file that was there keeps every byte, and no temporary file is left beside it.
TEST_F(FileIo, FailedWriteKeepsTheOldFileWhole) {
    const QByteArray old = pattern(3000);
    put(pathOf("print.wsq"), old);
    QString reason;
    {
        testing::FileSizeLimit limit(8192);
        EXPECT_FALSE(writeFileAtomically(pathOf("print.wsq"), pattern(12000), &reason));
        EXPECT_EQ(reason, QStringLiteral("file too large"));
        EXPECT_FALSE(writeFileAtomically(pathOf("new.wsq"), pattern(20000), &reason));
        // a file written in pieces: the limit falls inside the second one
        EXPECT_FALSE(writeFileAtomically(pathOf("print.wsq"), {pattern(5000), pattern(5000)}, &reason));
        EXPECT_EQ(reason, QStringLiteral("file too large"));
    }
    EXPECT_EQ(contentOf(pathOf("print.wsq")), old);
    EXPECT_EQ(filesIn(folder.path()), QStringList{"print.wsq"});
    // and written whole, the pieces follow each other
    ASSERT_TRUE(writeFileAtomically(pathOf("print.wsq"), {pattern(5000), QByteArray("end")}, &reason));
    EXPECT_EQ(contentOf(pathOf("print.wsq")), pattern(5000) + QByteArray("end"));
}

TEST_F(FileIo, FullDiskKeepsTheOldFileWhole) {
    testing::SmallDisk disk(256 * 1024);
    if (!disk.available()) GTEST_SKIP() << disk.why().toStdString();
    const QByteArray old = pattern(2000);
    put(disk.filePath("print.wsq"), old);
    disk.fill();
    QString reason;
    EXPECT_FALSE(writeFileAtomically(disk.filePath("print.wsq"), pattern(16000), &reason));
    EXPECT_EQ(reason, QStringLiteral("no space left on device"));
    EXPECT_EQ(contentOf(disk.filePath("print.wsq")), old);
    EXPECT_EQ(filesIn(disk.path()), (QStringList{"filler", "print.wsq"}));
}

TEST_F(FileIo, ReplacementKeepsTheModeAndFollowsALink) {
    put(pathOf("print.wsq"), "old");
    ASSERT_EQ(::chmod(QFile::encodeName(pathOf("print.wsq")).constData(), 0640), 0);
    ASSERT_TRUE(QFile::link(pathOf("print.wsq"), pathOf("link.wsq")));
    QString reason;
    ASSERT_TRUE(writeFileAtomically(pathOf("link.wsq"), "new", &reason)) << reason.toStdString();
    EXPECT_TRUE(QFileInfo(pathOf("link.wsq")).isSymLink());
    EXPECT_EQ(contentOf(pathOf("print.wsq")), QByteArray("new"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(pathOf("print.wsq")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(FileIo, RefusesToReplaceWhatIsNotAWritableFile) {
    put(pathOf("locked.wsq"), "old");
    ASSERT_EQ(::chmod(QFile::encodeName(pathOf("locked.wsq")).constData(), 0444), 0);
    QString reason;
    EXPECT_FALSE(writeFileAtomically(folder.path(), "new", &reason));
    EXPECT_EQ(reason, QStringLiteral("it is a folder, not a file"));
    if (::geteuid() != 0) { // root may write any file
        EXPECT_FALSE(writeFileAtomically(pathOf("locked.wsq"), "new", &reason));
        EXPECT_TRUE(reason.startsWith("the existing file cannot be written")) << reason.toStdString();
        EXPECT_EQ(contentOf(pathOf("locked.wsq")), QByteArray("old"));
    }
}

TEST_F(FileIo, PairIsReplacedTogether) {
    put(pathOf("sig.bin"), "old data");
    put(pathOf("sig.txt"), "old side");
    QString reason;
    PendingFile data, side;
    ASSERT_TRUE(data.prepare(pathOf("sig.bin"), "new data", &reason));
    ASSERT_TRUE(side.prepare(pathOf("sig.txt"), "new side", &reason));
    ASSERT_TRUE(commitTogether(data, side, &reason)) << reason.toStdString();
    EXPECT_EQ(contentOf(pathOf("sig.bin")), QByteArray("new data"));
    EXPECT_EQ(contentOf(pathOf("sig.txt")), QByteArray("new side"));
    EXPECT_EQ(filesIn(folder.path()), (QStringList{"sig.bin", "sig.txt"}));
}

// When the second file cannot be put in place after the first was, the first gets its old
// content back: the pair is never half new.
TEST_F(FileIo, PairWhoseSecondFileFailsKeepsBothOld) {
    for (const bool firstExisted : {true, false}) {
        SCOPED_TRACE(firstExisted ? "the first file existed" : "the first file is new");
        QTemporaryDir here;
        const QString bin = here.filePath("sig.bin"), txt = here.filePath("sig.txt");
        if (firstExisted) put(bin, "old data");
        QString reason;
        PendingFile data, side;
        ASSERT_TRUE(data.prepare(bin, "new data", &reason));
        ASSERT_TRUE(side.prepare(txt, "new side", &reason));
        // Something takes the second name in the meantime, in a way a rename cannot replace.
        ASSERT_TRUE(QDir(here.path()).mkpath("sig.txt/busy"));
        EXPECT_FALSE(commitTogether(data, side, &reason));
        EXPECT_FALSE(reason.isEmpty());
        EXPECT_EQ(contentOf(bin), firstExisted ? QByteArray("old data") : QByteArray("<missing>"));
        EXPECT_EQ(filesIn(here.path()),
                  firstExisted ? (QStringList{"sig.bin", "sig.txt"}) : QStringList{"sig.txt"});
    }
}

} // namespace
} // namespace sulcara
