// The stored password, the log-in throttle and sulcara-ftpd's command line.
#include "ftpd_options.h"
#include "login_throttle.h"
#include "password_hash.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace sulcara::ftp {
namespace {

// Checks that makePasswordHash gives salted PBKDF2-SHA256 texts which checkPassword verifies,
// including one derived by another implementation, and that malformed stored texts match nothing.
// It also checks that LoginThrottle keeps a separate, growing, capped delay for each address until
// a success resets it. Last, it checks that parseFtpdOptions fills FtpdOptions or reports a usage
// error, and that readPasswordFile accepts either a plain password or a stored hash.
TEST(FtpPasswordHash, SaltedAndChecked) {
    const QString hash = makePasswordHash(QStringLiteral("s3cret päss"), 2000);
    const QString again = makePasswordHash(QStringLiteral("s3cret päss"), 2000);
    ASSERT_TRUE(isPasswordHash(hash));
    EXPECT_NE(hash, again); // a fresh salt every time
    EXPECT_FALSE(hash.contains(QStringLiteral("s3cret")));
    EXPECT_TRUE(checkPassword(QStringLiteral("s3cret päss"), hash));
    EXPECT_TRUE(checkPassword(QStringLiteral("s3cret päss"), again));
    EXPECT_FALSE(checkPassword(QStringLiteral("s3cret pass"), hash));
    EXPECT_FALSE(checkPassword(QString(), hash));
    // With no count given, the text starts with the scheme and 600000 iterations; the parts are
    // joined by $, as in the stored text below.
    EXPECT_TRUE(makePasswordHash(QStringLiteral("x")).startsWith(QStringLiteral("pbkdf2-sha256$600000$")));
}

TEST(FtpPasswordHash, ReadsHashesMadeElsewhere) {
    // Made by Python's hashlib.pbkdf2_hmac("sha256", "päss" in UTF-8, b"saltSALT", 4096): the same
    // derivation from an independent implementation.
    const QString stored =
        QStringLiteral("pbkdf2-sha256$4096$c2FsdFNBTFQ=$oeCU4na7kXPHGoPj5aDIUorCRhamNrnoEGADp08VIkA=");
    EXPECT_TRUE(checkPassword(QStringLiteral(u"päss"), stored));
    // "pass" differs from "päss" only by the umlaut, so this fails if the password is not encoded
    // as UTF-8.
    EXPECT_FALSE(checkPassword(QStringLiteral("pass"), stored));
}

TEST(FtpPasswordHash, MalformedStoredTextsMatchNothing) {
    // Each text is broken in one way: empty, no scheme, a count of 10, a sha1 digest, a salt that
    // is not base64, or a count beyond the range of int.
    for (const char* bad :
         {"", "secret", "pbkdf2-sha256$10$c2FsdHNhbHQ=$AAAA", "pbkdf2-sha1$4096$c2FsdHNhbHQ=$AAAA",
          "pbkdf2-sha256$4096$!!$AAAA", "pbkdf2-sha256$99999999999$c2FsdHNhbHQ=$AAAA"}) {
        EXPECT_FALSE(isPasswordHash(QString::fromLatin1(bad))) << bad;
        // Using the text as both password and stored hash shows that a malformed text matches
        // nothing, not even itself.
        EXPECT_FALSE(checkPassword(QString::fromLatin1(bad), QString::fromLatin1(bad))) << bad;
    }
}

TEST(FtpLoginThrottle, DelayGrowsPerAddressAndResets) {
    LoginThrottle throttle;
    // Even the first failure from an address is delayed.
    const int first = throttle.failureDelayMs(QStringLiteral("192.0.2.1"));
    const int second = throttle.failureDelayMs(QStringLiteral("192.0.2.1"));
    EXPECT_GT(first, 0);
    EXPECT_GT(second, first);
    // A second address starts from its own count, unaffected by the first address's failures.
    EXPECT_EQ(throttle.failureDelayMs(QStringLiteral("192.0.2.2")), first);
    // Forty more failures push the growing delay well past any cap.
    for (int i = 0; i < 40; ++i)
        throttle.failureDelayMs(QStringLiteral("192.0.2.1"));
    EXPECT_LE(throttle.failureDelayMs(QStringLiteral("192.0.2.1")), kLoginFailureMaxDelayMs);
    throttle.succeeded(QStringLiteral("192.0.2.1"));
    // A success clears the count, so the next failure gets the first delay again.
    EXPECT_EQ(throttle.failureDelayMs(QStringLiteral("192.0.2.1")), first);
}

TEST(FtpdOptions, FlagsAndUsageErrors) {
    FtpdOptions options;
    QString error;
    ASSERT_TRUE(parseFtpdOptions({"--root", "/srv/ftp", "--listen", "0.0.0.0", "--port", "0", "--user",
                                  "alice", "--password-file", "/etc/pw", "--anonymous-read-only", "--cert",
                                  "c.pem", "--key", "k.pem", "--max-clients", "7"},
                                 &options, &error))
        << error.toStdString();
    EXPECT_EQ(options.settings.rootFolder, QStringLiteral("/srv/ftp"));
    EXPECT_EQ(options.settings.listenAddress, QStringLiteral("0.0.0.0"));
    EXPECT_EQ(options.settings.port, 0);
    EXPECT_EQ(options.settings.userName, QStringLiteral("alice"));
    EXPECT_EQ(options.passwordFile, QStringLiteral("/etc/pw"));
    EXPECT_TRUE(options.settings.anonymousReadOnly);
    EXPECT_EQ(options.settings.limits.maxConnections, 7);

    // Each list must be rejected with a non-empty error; 65536 is one past the largest port.
    const QList<QStringList> bad = {{},
                                    {"--root"},
                                    {"--root", "r", "--port", "65536"},
                                    {"--root", "r", "--user", "alice"},
                                    {"--root", "r", "--max-clients", "0"},
                                    {"--root", "r", "--bogus", "1"}};
    for (const QStringList& arguments : bad) {
        // A fresh FtpdOptions for each list keeps one case's partial parse out of the next.
        FtpdOptions o;
        EXPECT_FALSE(parseFtpdOptions(arguments, &o, &error)) << arguments.join(' ').toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(FtpdOptions, PasswordFileHoldsAHashOrAPassword) {
    QTemporaryDir dir;
    // The file is closed and flushed when f goes out of scope at return, so it is complete before
    // it is read.
    auto file = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    QString hash, error;
    // The trailing newline is dropped, and a plain password comes back hashed.
    ASSERT_TRUE(readPasswordFile(file(QStringLiteral("plain"), "open sesame\n"), &hash, &error));
    EXPECT_TRUE(isPasswordHash(hash));
    EXPECT_TRUE(checkPassword(QStringLiteral("open sesame"), hash));

    const QString stored = makePasswordHash(QStringLiteral("pw"), 1000);
    QString read;
    // A text that is already a hash is returned unchanged rather than hashed again.
    ASSERT_TRUE(readPasswordFile(file(QStringLiteral("hashed"), stored.toUtf8() + "\n"), &read, &error));
    EXPECT_EQ(read, stored);

    EXPECT_FALSE(readPasswordFile(file(QStringLiteral("empty"), ""), &read, &error));
    EXPECT_FALSE(readPasswordFile(dir.filePath(QStringLiteral("missing")), &read, &error));
}

} // namespace
} // namespace sulcara::ftp
