// The FTP server from the window: reached from the Tools menu, started and stopped with the Menu
// tab's button, its log, a client that logs in, a port that is taken, and the window closing.
#include "window_fixture.h"

#include "ftp_page.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {

class FtpWindowTest : public WindowTest {
  protected:
    void SetUp() override {
        // The FTP settings are removed before the base SetUp so the window reads none left over
        // from an earlier run, and removed again after the base TearDown so values saved during
        // this test never reach the next one.
        QSettings().remove(QStringLiteral("FTP"));
        WindowTest::SetUp();
        // The page is opened the way a user opens it, from the Tools menu, and the fields are
        // filled before any test presses Start.
        window->MenuFTPServer->trigger();
        page()->FTPRootFolderEdit->setText(path(QStringLiteral("served")));
        // Port 0 leaves the choice of a free port to the system, so tests never collide on a fixed
        // number and read the real port back from server().serverPort().
        page()->FTPPortSpinBox->setValue(0);
        page()->FTPUserNameEdit->setText(QStringLiteral("alice"));
        page()->FTPPasswordEdit->setText(QStringLiteral("correct horse"));
    }
    void TearDown() override {
        WindowTest::TearDown();
        QSettings().remove(QStringLiteral("FTP"));
    }
    FtpPage* page() { return window->Ftp; }
    // The log is split into lines so tests can check its first line after a start and its last
    // line after a stop.
    QStringList log() const { return window->FTPLogMemo->toPlainText().split(QLatin1Char('\n')); }

    // One reply line from the server, read while the window's event loop keeps running.
    static QByteArray reply(QTcpSocket& socket) {
        // qWaitFor keeps the event loop turning, which the server in this same thread needs in
        // order to answer; after 20 seconds an empty array comes back, so the startsWith checks
        // fail instead of the test hanging.
        if (!QTest::qWaitFor([&] { return socket.canReadLine(); }, 20000)) return {};
        return socket.readLine().trimmed();
    }
    static QByteArray command(QTcpSocket& socket, const QByteArray& line) {
        // FTP command lines end in CR LF; only the first reply line is read back.
        socket.write(line + "\r\n");
        return reply(socket);
    }
};

TEST_F(FtpWindowTest, ToolsMenuShowsTheButtonTheLogAndTheSettings) {
    EXPECT_TRUE(page()->isVisible());
    EXPECT_FALSE(window->StartFTPButton->isHidden());
    EXPECT_EQ(window->SulcaraTabControl->currentWidget(), window->TabItemMenu);
    EXPECT_EQ(window->StartFTPButton->text(), QStringLiteral("Start FTP server"));
    // The address field holds the loopback address until the user changes it.
    EXPECT_EQ(page()->FTPAddressEdit->text(), QStringLiteral("127.0.0.1")); // loopback unless changed
}

TEST_F(FtpWindowTest, ButtonStartsAndStopsAServerThatAClientLogsInTo) {
    // An old line is put in first so the check below proves that starting clears the log rather
    // than appending to it.
    window->FTPLogMemo->setPlainText(QStringLiteral("an old line"));
    window->StartFTPButton->click();
    // On failure the dialog messages are printed, since they carry the reason the server did not
    // start.
    ASSERT_TRUE(page()->isRunning()) << dialogs->messages.join('|').toStdString();
    EXPECT_EQ(window->StartFTPButton->text(), QStringLiteral("Stop FTP server"));
    EXPECT_EQ(log().value(0), QStringLiteral("FTP server started.")); // the log starts afresh
    // The port can't be changed while the server listens; it is enabled again once the server
    // stops.
    EXPECT_FALSE(page()->FTPPortSpinBox->isEnabled());
    // Starting creates the served root folder when it is not there yet.
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("served"))).isDir());

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, page()->server().serverPort());
    // 220 is the greeting, 331 asks for the password and 230 confirms the login, whose text also
    // names the server.
    EXPECT_TRUE(reply(client).startsWith("220"));
    EXPECT_TRUE(command(client, "USER alice").startsWith("331"));
    const QByteArray loggedIn = command(client, "PASS correct horse");
    EXPECT_TRUE(loggedIn.startsWith("230")) << loggedIn.toStdString();
    EXPECT_TRUE(loggedIn.contains("You have successfully connected to FTP server of Sulcara ("));
    command(client, "QUIT");

    window->StartFTPButton->click();
    EXPECT_FALSE(page()->isRunning());
    EXPECT_EQ(window->StartFTPButton->text(), QStringLiteral("Start FTP server"));
    EXPECT_EQ(log().constLast(), QStringLiteral("FTP server stopped."));
    EXPECT_TRUE(page()->FTPPortSpinBox->isEnabled());
    // No dialog may have been raised at any point, from the start to the stop.
    EXPECT_TRUE(dialogs->messages.isEmpty());
}

TEST_F(FtpWindowTest, PasswordIsKeptOnlyAsItsHash) {
    // A start followed by a stop is what writes the settings checked below.
    window->StartFTPButton->click();
    ASSERT_TRUE(page()->isRunning());
    window->StartFTPButton->click();
    const QSettings settings;
    EXPECT_TRUE(settings.value(QStringLiteral("FTP/PasswordHash")).toString().startsWith("pbkdf2-sha256$"));
    // Every stored key is searched, not just the hash key, so the plain password is found wherever
    // it might have been written.
    for (const QString& key : settings.allKeys())
        EXPECT_FALSE(settings.value(key).toString().contains(QStringLiteral("correct horse")))
            << key.toStdString();
    EXPECT_TRUE(page()->FTPPasswordEdit->text().isEmpty());
    EXPECT_EQ(settings.value(QStringLiteral("FTP/UserName")).toString(), QStringLiteral("alice"));
}

TEST_F(FtpWindowTest, PortInUseIsToldAndTheServerStaysStopped) {
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    page()->FTPPortSpinBox->setValue(taken.serverPort());
    window->StartFTPButton->click();
    EXPECT_FALSE(page()->isRunning());
    EXPECT_EQ(window->StartFTPButton->text(), QStringLiteral("Start FTP server"));
    // Exactly one message is expected; its text after the prefix is the system's reason, so only
    // the start is compared.
    ASSERT_EQ(dialogs->messages.size(), 1);
    EXPECT_TRUE(dialogs->messages[0].startsWith(QStringLiteral("Unable to start the FTP server: ")))
        << dialogs->messages[0].toStdString();
    EXPECT_TRUE(page()->FTPPortSpinBox->isEnabled());
}

TEST_F(FtpWindowTest, ClosingTheWindowStopsTheServer) {
    window->StartFTPButton->click();
    ASSERT_TRUE(page()->isRunning());
    // The port is kept before closing so a fresh client can try it afterwards.
    const quint16 port = page()->server().serverPort();
    window->close();
    EXPECT_FALSE(page()->isRunning());
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    // The test passes if the connection fails within 2 seconds, or if it connects but no 220
    // greeting arrives.
    EXPECT_FALSE(client.waitForConnected(2000) && reply(client).startsWith("220"));
}

} // namespace
