// Opening from an http address against a real server on 127.0.0.1 in the same process: the
// body is decoded by the address's extension, the request carries the program's headers, and
// failed downloads are reported.
#include "window_fixture.h"

#include "picture_io.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <map>

namespace {

// Answers GET requests from a table of paths; anything else is a 404.
class TinyHttpServer : public QObject {
  public:
    // Listening on LocalHost with no port lets the system pick a free one. Each accepted socket is
    // answered on readyRead and deleted once it disconnects.
    TinyHttpServer() {
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        server_.listen(QHostAddress::LocalHost);
    }
    // The address is built from the port that was actually bound.
    QString address(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }
    // Bodies are keyed by the path bytes as they appear in the request line.
    void serve(const QString& path, const QByteArray& body) { bodies_[path.toUtf8()] = body; }
    // A body that says it is `announced` bytes long and keeps coming, 64 KiB at a time, until the
    // client hangs up (or 128 MiB have gone out).
    void serveEndless(const QString& path, qint64 announced) { endless_[path.toUtf8()] = announced; }
    // Counts the bytes written by endless bodies, so a test can tell how soon the client stopped
    // reading.
    qint64 endlessBytesSent = 0;
    // Raw header block of the most recent complete request, kept so tests can check the headers
    // the window sent.
    QByteArray lastRequest;

  private:
    // Data is gathered per socket until the blank line that ends the headers. Splitting "GET /path
    // HTTP/1.1" on spaces puts the path at index 1; a malformed line gives an empty path, which
    // matches nothing and gets a 404.
    void answer(QTcpSocket* socket) {
        QByteArray& pending = pending_[socket];
        pending += socket->readAll();
        if (!pending.contains("\r\n\r\n")) return;
        lastRequest = pending;
        const QByteArray path = pending.split(' ').value(1);
        // The entry is dropped once the request is complete, so a socket's buffer does not outlive
        // its request.
        pending_.erase(socket);
        if (const auto endless = endless_.find(path); endless != endless_.end())
            return stream(socket, endless->second);
        const auto found = bodies_.find(path);
        const QByteArray body = found != bodies_.end() ? found->second : QByteArray("not here");
        const QByteArray status = found != bodies_.end() ? "200 OK" : "404 Not Found";
        socket->write("HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\nConnection: close\r\n\r\n" + body);
        // Disconnecting after the write ends the response, which also matches the Connection:
        // close header.
        socket->disconnectFromHost();
    }

    // Only the headers are written at once. Every 5 ms a 64 KiB chunk is added while under 1 MiB
    // is waiting, which keeps the queue bounded. Sending stops at 128 MiB or when the socket is no
    // longer connected, and the timer is deleted together with its parent socket.
    void stream(QTcpSocket* socket, qint64 announced) {
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(announced) + "\r\n\r\n");
        auto* timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [this, socket] {
            if (socket->state() != QAbstractSocket::ConnectedState || endlessBytesSent >= (qint64(128) << 20))
                return;
            if (socket->bytesToWrite() < (qint64(1) << 20)) {
                socket->write(QByteArray(64 * 1024, 'x'));
                endlessBytesSent += 64 * 1024;
            }
        });
        timer->start(5);
    }

    QTcpServer server_;
    std::map<QByteArray, QByteArray> bodies_;
    std::map<QByteArray, qint64> endless_;
    std::map<QTcpSocket*, QByteArray> pending_;
};

QByteArray pngBytes(int width, int height) {
    QByteArray bytes;
    QString error;
    // An encoding error is ignored here; on failure the returned array would simply be empty.
    sulcara::encodePicture(makeTestPicture(width, height), sulcara::FileType::Png, {}, &bytes, &error);
    return bytes;
}

// A port on which nothing listens: bound for a moment, then released.
quint16 closedPort() {
    // The probe closes when it is destroyed on return, so connecting to that port is refused
    // unless another process binds it in the meantime.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

} // namespace

// Each test gets a fresh server with its own port and table of bodies.
class UrlOpenTest : public WindowTest {
  protected:
    TinyHttpServer server;
};

TEST_F(UrlOpenTest, DownloadedPicturesAreDecodedByTheAddressExtension) {
    server.serve(QStringLiteral("/scan.wsq"), makeWsqFile(80, 60, 500, "remote"));
    server.serve(QStringLiteral("/photo.png"), pngBytes(33, 22));
    const struct {
        QString path;
        QString status;
    } downloads[] = {
        {QStringLiteral("/scan.wsq"),
         QStringLiteral("Image info: width = 80, height = 60, dpi = 500, Comments: remote")},
        {QStringLiteral("/photo.png"), QStringLiteral("Image info: width = 33, height = 22")},
    };
    // The text typed into the field must survive OnOpenURL, which is checked after the loop.
    window->DownloadURLEdit->setText(QStringLiteral("typed by the user"));
    for (const auto& download : downloads) {
        const QString address = server.address(download.path);
        window->OnOpenURL(address);
        EXPECT_TRUE(dialogs->messages.isEmpty()) << dialogs->messages.join('\n').toStdString();
        EXPECT_TRUE(window->OpenURLRadioButton->isChecked());
        EXPECT_EQ(window->StatusLabel->text(), download.status);
        // The caption is the program name followed by the opened address.
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Veltrano Sulcara - ") + address);
        EXPECT_EQ(window->DownloadURL, address);
    }
    EXPECT_EQ(window->DownloadURLEdit->text(), QStringLiteral("typed by the user"));
    // Opening an address must not fill in the list of directory files.
    EXPECT_TRUE(window->DirectoryFiles.isEmpty());
    // Checked on the request for the second download; both headers must appear whole, each on its
    // own line.
    EXPECT_TRUE(server.lastRequest.contains(
        "\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.0; SLCC1\r\n"));
    EXPECT_TRUE(server.lastRequest.contains(
        "\r\nAccept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"));
}

// The Open button and Return in the address field both open the address.
TEST_F(UrlOpenTest, OpenButtonAndReturnOpenTheAddressInTheField) {
    server.serve(QStringLiteral("/photo.png"), pngBytes(17, 19));
    server.serve(QStringLiteral("/other.png"), pngBytes(23, 11));
    // Choosing URL mode makes the Open button read the address field.
    window->OpenURLRadioButton->click();
    window->DownloadURLEdit->setText(server.address(QStringLiteral("/photo.png")));
    window->OpenButton->click();
    EXPECT_EQ(window->CurrentPicture.size(), QSize(17, 19));
    EXPECT_TRUE(window->SulcaraTabControl->isEnabled());

    window->DownloadURLEdit->setText(server.address(QStringLiteral("/other.png")));
    // Return in the field opens the new address without the button being pressed.
    QTest::keyClick(window->DownloadURLEdit, Qt::Key_Return);
    EXPECT_EQ(window->CurrentPicture.size(), QSize(23, 11));
    EXPECT_TRUE(dialogs->messages.isEmpty()) << dialogs->messages.join('\n').toStdString();
}

TEST_F(UrlOpenTest, FailedDownloadsAreReported) {
    // An empty 200 body downloads without error but cannot be decoded, so it gets the read error
    // rather than the open error.
    server.serve(QStringLiteral("/empty.png"), QByteArray());
    const struct {
        QString address;
        const char* message;
    } failures[] = {
        {server.address(QStringLiteral("/missing.png")), "Error: unable to open URL file."},
        {QStringLiteral("http://127.0.0.1:%1/refused.png").arg(closedPort()),
         "Error: unable to open URL file."},
        {QStringLiteral("ftp://127.0.0.1/not-http.png"), "Error: unable to open URL file."},
        {QStringLiteral("not an address"), "Error: unable to open URL file."},
        {server.address(QStringLiteral("/empty.png")), "Error: unable to read image file."},
    };
    const QString titleBefore = window->windowTitle();
    const QString statusBefore = window->StatusLabel->text();
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.address.toStdString());
        dialogs->messages.clear();
        // The tab control is disabled first, so each case shows that a failure enables it again.
        window->SulcaraTabControl->setEnabled(false);
        window->OnOpenURL(failure.address);
        EXPECT_EQ(dialogs->messages, QStringList{QLatin1String(failure.message)});
        EXPECT_TRUE(window->SulcaraTabControl->isEnabled());
        // The fixture has opened no picture, so after any failure there must still be none.
        EXPECT_TRUE(window->CurrentPicture.isNull());
        // The waiting texts go: the window reads as it did before the attempt.
        EXPECT_EQ(window->windowTitle(), titleBefore);
        EXPECT_EQ(window->StatusLabel->text(), statusBefore);
    }
}

// No picture file is larger than the largest input file, so a body that announces more is given up
// at its first bytes instead of being held in memory while it arrives.
TEST_F(UrlOpenTest, BodyAnnouncingMoreThanAnyPictureFileIsGivenUp) {
    // Announces 3 GiB.
    server.serveEndless(QStringLiteral("/huge.wsq"), qint64(3) << 30);
    window->OnOpenURL(server.address(QStringLiteral("/huge.wsq")));
    EXPECT_EQ(dialogs->messages, QStringList{QStringLiteral("Error: unable to open URL file.")});
    EXPECT_TRUE(window->CurrentPicture.isNull());
    // Under 8 MiB sent means the client gave up soon after the headers; at 64 KiB a chunk, at most
    // 1 MiB waits unsent at a time.
    EXPECT_LT(server.endlessBytesSent, qint64(8) << 20);
}
