// The server object as the window drives it: start with an error text, stop, the log lines and
// the thread they arrive on, with a client on a real socket.
#include "ftp_server.h"
#include "password_hash.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace sulcara::ftp {
namespace {

// Runs the event loop in slices of at most 20 ms until done returns true, or returns false once ms
// milliseconds pass; socket data and queued log lines arrive only while events are processed.
bool spinUntil(const std::function<bool()>& done, int ms = 10000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class FtpServerObject : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(top_.isValid());
        // The folder does not exist yet; the first test expects start to create it.
        settings_.rootFolder = top_.filePath(QStringLiteral("served"));
        // Port 0 lets the system pick a free port, read back through serverPort.
        settings_.port = 0;
        settings_.userName = QStringLiteral("alice");
        settings_.passwordHash = makePasswordHash(QStringLiteral("pw"), 1000);
        // Records every log line, and clears onOwnerThread_ for good once any line is delivered on
        // a thread other than the server's.
        QObject::connect(&server_, &FtpServer::logLine, [this](const QString& line) {
            log_ << line;
            onOwnerThread_ = onOwnerThread_ && QThread::currentThread() == server_.thread();
        });
    }

    // Sends the lines and returns the replies until one starts with `last`.
    QStringList talk(QTcpSocket& client, const QByteArray& lines, const QString& last) {
        // Returns whatever replies have come, even if none starts with last, once spinUntil's ten
        // seconds run out; each reply is trimmed of its CR LF.
        client.write(lines);
        QStringList replies;
        spinUntil([&] {
            // canReadLine is true only for complete lines, so a reply still partly in transit
            // waits for the next round.
            while (client.canReadLine())
                replies << QString::fromUtf8(client.readLine()).trimmed();
            return !replies.isEmpty() && replies.last().startsWith(last);
        });
        return replies;
    }

    QTemporaryDir top_;
    ServerSettings settings_;
    FtpServer server_;
    QStringList log_;
    // Starts true and can only become false.
    bool onOwnerThread_ = true;
};

// Three commands go out in one write; four replies are expected: the greeting, USER's reply, the
// 230 login reply and CWD's 250.
TEST_F(FtpServerObject, StartsServesAndStops) {
    ASSERT_EQ(server_.start(settings_), QString());
    EXPECT_TRUE(server_.isRunning());
    EXPECT_TRUE(QDir(settings_.rootFolder).exists()); // a missing root is made
    EXPECT_EQ(server_.serverAddress(), QHostAddress(QStringLiteral("127.0.0.1")));
    EXPECT_NE(server_.serverPort(), 0);
    // At this point a successful start has logged exactly one line.
    EXPECT_EQ(log_, QStringList{QStringLiteral("FTP server started.")});

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server_.serverPort());
    const QStringList replies = talk(client, "USER alice\r\nPASS pw\r\nCWD /\r\n", QStringLiteral("250"));
    ASSERT_EQ(replies.size(), 4) << replies.join('|').toStdString();
    EXPECT_EQ(replies[0], QStringLiteral("220 Indy FTP Server ready."));
    EXPECT_TRUE(replies[2].startsWith(
        QStringLiteral("230 You have successfully connected to FTP server of Sulcara (")));
    // Session log lines can arrive after the replies, hence the wait.
    ASSERT_TRUE(
        spinUntil([&] { return log_.contains(QStringLiteral("ASender->CurrentDir = VDirectory = /")); }));

    // Stopping with the client still there closes it; nothing logged afterwards comes late.
    server_.stop();
    EXPECT_FALSE(server_.isRunning());
    // The stopped line is already last when stop returns, so stop delivers pending session lines
    // before it.
    EXPECT_EQ(log_.last(), QStringLiteral("FTP server stopped."));
    EXPECT_TRUE(log_.contains(QStringLiteral("IdFTPServer1AfterUserLogin")));
    EXPECT_TRUE(onOwnerThread_);
    // The client sees the close only once its own events are processed.
    EXPECT_TRUE(spinUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; }));
    // The line count taken before the second stop shows that it logs nothing.
    const int lines = log_.size();
    server_.stop(); // stopping a stopped server does nothing
    EXPECT_EQ(log_.size(), lines);
}

// Another listener already holds the port on the same address, so start must fail to bind and
// report why, without logging.
TEST_F(FtpServerObject, APortInUseIsToldAndTheServerStaysStopped) {
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
    settings_.port = other.serverPort();
    const QString error = server_.start(settings_);
    EXPECT_TRUE(error.contains(QStringLiteral("in use"))) << error.toStdString();
    EXPECT_FALSE(server_.isRunning());
    EXPECT_TRUE(log_.isEmpty());
}

// Each case changes one setting of a working base and expects start to refuse with a message
// containing the given words, with the server still stopped.
TEST_F(FtpServerObject, SettingsThatCannotWorkAreRefused) {
    struct Case {
        const char* what;
        std::function<void(ServerSettings&)> change;
        const char* says;
    };
    const Case cases[] = {
        {"no account, no anonymous", [](ServerSettings& s) { s.userName.clear(); }, "user name and password"},
        {"user without a hash", [](ServerSettings& s) { s.passwordHash = QStringLiteral("pw"); }, "password"},
        {"certificate without key",
         [](ServerSettings& s) { s.certificateFile = QStringLiteral("/nowhere.pem"); },
         "both a certificate and its key"},
        {"unreadable certificate",
         [](ServerSettings& s) {
             // Both names point at files that do not exist, so the pair is complete but cannot be
             // read.
             s.certificateFile = QStringLiteral("/nowhere.pem");
             s.keyFile = QStringLiteral("/nowhere.key");
         },
         "certificate"},
        {"bad address", [](ServerSettings& s) { s.listenAddress = QStringLiteral("localhost.invalid"); },
         "address"},
        {"root under a file",
         [this](ServerSettings& s) {
             // A regular file stands where a folder of the root path would have to be, so the root
             // cannot be made.
             QFile file(top_.filePath(QStringLiteral("file")));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             s.rootFolder = file.fileName() + QStringLiteral("/served");
         },
         "FTP folder"},
        {"no connections allowed", [](ServerSettings& s) { s.limits.maxConnections = 0; }, "limits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from a fresh copy of the fixture's settings, so changes never pile up.
        ServerSettings settings = settings_;
        c.change(settings);
        const QString error = server_.start(settings);
        EXPECT_TRUE(error.contains(QLatin1String(c.says))) << error.toStdString();
        EXPECT_FALSE(server_.isRunning());
    }
    // No case may have logged a start line.
    EXPECT_TRUE(log_.isEmpty());
}

// Expected defaults: listen on loopback only, port 2121, no anonymous access, and an FTP folder in
// the home folder.
TEST_F(FtpServerObject, DefaultsAreSafe) {
    const ServerSettings defaults;
    EXPECT_EQ(defaults.listenAddress, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(defaults.port, 2121);
    EXPECT_FALSE(defaults.anonymousReadOnly);
    EXPECT_EQ(defaultRootFolder(), QDir::homePath() + QStringLiteral("/FTP"));
}

} // namespace
} // namespace sulcara::ftp
