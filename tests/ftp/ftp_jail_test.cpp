// The served folder on a real disk: what exists, what may be made, and links that lead out.
#include "listing.h"
#include "path_jail.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace sulcara::ftp {
namespace {

// Builds a temporary tree with a root folder holding sub/in.txt and a sibling outside folder
// holding secret.txt, then adds four symbolic links inside root; every test gets a fresh tree.
class FtpJail : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(top_.isValid());
        // Root and outside are siblings under one temporary folder, so a link from root to outside
        // leaves the served tree while staying on the same disk.
        root_ = top_.path() + QStringLiteral("/root");
        outside_ = top_.path() + QStringLiteral("/outside");
        ASSERT_TRUE(QDir().mkpath(root_ + QStringLiteral("/sub")));
        ASSERT_TRUE(QDir().mkpath(outside_));
        write(root_ + QStringLiteral("/sub/in.txt"));
        write(outside_ + QStringLiteral("/secret.txt"));
        // Links: one out of the folder to a folder, one to a file, one inside, one dangling.
        ASSERT_TRUE(QFile::link(outside_, root_ + QStringLiteral("/out")));
        ASSERT_TRUE(QFile::link(outside_ + QStringLiteral("/secret.txt"), root_ + QStringLiteral("/secret")));
        ASSERT_TRUE(QFile::link(root_ + QStringLiteral("/sub"), root_ + QStringLiteral("/alias")));
        // The dangling link's target, outside/new.txt, is never written, so the link resolves to
        // nothing, and a file created through it would land outside root.
        ASSERT_TRUE(QFile::link(outside_ + QStringLiteral("/new.txt"), root_ + QStringLiteral("/dangling")));
    }
    // Writes one byte so that the file exists and is not empty.
    static void write(const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }

    QTemporaryDir top_;
    QString root_, outside_;
};

// A path counts as existing only if it exists after following links and still lies inside root:
// alias leads to sub, so /alias/in.txt passes; out and secret lead outside, dangling leads
// nowhere, and missing does not exist.
TEST_F(FtpJail, ExistingOnlyInsideTheRoot) {
    const PathJail jail(root_);
    EXPECT_TRUE(jail.existing(QStringLiteral("/")));
    EXPECT_TRUE(jail.existing(QStringLiteral("/sub/in.txt")));
    EXPECT_TRUE(jail.existing(QStringLiteral("/alias/in.txt")));
    // The streamed path names the failing entry of the loop in the failure message.
    for (const char* refused : {"/out", "/out/secret.txt", "/secret", "/dangling", "/missing"})
        EXPECT_FALSE(jail.existing(QString::fromLatin1(refused))) << refused;
}

// Expected rule: the part of the path that already exists, after following links, must lie inside
// root, and missing folders below it are allowed, as in /a/b/c; /out/x/y fails because its first
// step is a link leading out.
TEST_F(FtpJail, CreatableOnlyWhereTheWayStaysInside) {
    const PathJail jail(root_);
    EXPECT_TRUE(jail.creatable(QStringLiteral("/new.txt")));
    EXPECT_TRUE(jail.creatable(QStringLiteral("/a/b/c")));
    EXPECT_TRUE(jail.creatable(QStringLiteral("/alias/new.txt")));
    // An existing file inside root counts as creatable too.
    EXPECT_TRUE(jail.creatable(QStringLiteral("/sub/in.txt")));
    for (const char* refused : {"/out/new.txt", "/out/x/y", "/dangling", "/secret"})
        EXPECT_FALSE(jail.creatable(QString::fromLatin1(refused))) << refused;
}

TEST_F(FtpJail, ListingsLeaveOutLinksThatLeadOut) {
    const PathJail jail(root_);
    QStringList names;
    for (const QFileInfo& entry : listedEntries(jail, root_))
        names << entry.fileName();
    // Out, secret and dangling are left out because their targets are outside or missing; the
    // comparison is order-sensitive, so alias must come before sub.
    EXPECT_EQ(names, (QStringList{QStringLiteral("alias"), QStringLiteral("sub")}));
}

TEST(FtpListing, UnixLinesAndFacts) {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("a b.wsq")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("12345");
    file.close();
    // A fixed UTC time: the expected "14:07" and "20240305140709" match it, so the line and the
    // facts are expected in UTC whatever the machine's zone.
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC);
    // Reopened because setFileTime works only on an open file.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    file.close();
    const QFileInfo info(file.fileName());
    // Ten days after the change the line shows the clock time; two years after, it shows the year,
    // padded to the width of "14:07", which gives the two spaces.
    EXPECT_TRUE(unixListLine(info, info.fileName(), when.addDays(10))
                    .contains(QStringLiteral(" 5 Mar 05 14:07 a b.wsq")));
    EXPECT_TRUE(unixListLine(info, info.fileName(), when.addYears(2))
                    .endsWith(QStringLiteral("Mar 05  2024 a b.wsq")));
    // A folder's line starts with 'd' in the type column.
    EXPECT_TRUE(unixListLine(QFileInfo(dir.path()), QStringLiteral("d"), when).startsWith(QLatin1Char('d')));
    // Facts are semicolon-separated key=value pairs followed by a space and the name; size=5
    // matches the five bytes written, and modify is the UTC time as YYYYMMDDhhmmss.
    EXPECT_EQ(machineFacts(info, info.fileName(), false),
              QStringLiteral("type=file;size=5;modify=20240305140709;perm=r; a b.wsq"));
}

} // namespace
} // namespace sulcara::ftp
