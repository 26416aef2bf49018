#include "single_instance.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QUrl>

#include <memory>

#include <unistd.h>

namespace sulcara::platform {
namespace {

constexpr char kMagic[4] = {'S', 'L', 'C', '1'};
constexpr char kTaken = 'k';
constexpr qint64 kHeaderSize = 8;                   // magic and a 32-bit length
constexpr qint64 kLargestMessage = 4 * 1024 * 1024; // a long list of paths is still far below this
constexpr int kUnfinishedMessageMs = 5000;          // a launch that never finishes its message is dropped

QByteArray encodeMessage(const QStringList& sources) {
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << sources;
    QByteArray message(kMagic, sizeof kMagic);
    const quint32 length = quint32(body.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        message.append(char((length >> shift) & 0xFF));
    return message + body;
}

// The length the header announces, or -1 when the bytes are not one of our messages.
qint64 announcedLength(const QByteArray& header) {
    if (header.size() < kHeaderSize || !header.startsWith(QByteArray(kMagic, sizeof kMagic))) return -1;
    quint32 length = 0;
    for (int i = 4; i < 8; ++i)
        length = (length << 8) | quint8(header[i]);
    return length <= kLargestMessage ? qint64(length) : -1;
}

bool decodeBody(const QByteArray& body, QStringList* sources) {
    QDataStream in(body);
    in.setVersion(QDataStream::Qt_6_0);
    in >> *sources;
    return in.status() == QDataStream::Ok && in.atEnd();
}

// A socket in the shared temporary folder could have been put there by someone else: only one that
// this user owns is talked to.
bool ownedByThisUser(const QString& path) {
    const QFileInfo info(path);
    return !info.exists() || info.ownerId() == uint(::getuid());
}

} // namespace

QString instanceSocketPath() {
    const QString overridden = qEnvironmentVariable("SULCARA_INSTANCE_SOCKET");
    if (!overridden.isEmpty()) return overridden;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime + QStringLiteral("/veltrano-sulcara.socket");
    return QDir::tempPath() + QStringLiteral("/veltrano-sulcara-%1.socket").arg(::getuid());
}

bool isWebAddress(const QString& source) {
    const QUrl url(source);
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

QStringList sourcesFromArguments(const QStringList& arguments) {
    QStringList sources;
    for (const QString& argument : arguments) {
        if (argument.isEmpty()) continue;
        if (isWebAddress(argument)) {
            sources << argument;
        } else if (argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
            sources << QUrl(argument).toLocalFile();
        } else {
            sources << QFileInfo(argument).absoluteFilePath();
        }
    }
    return sources;
}

bool handOverToRunningInstance(const QStringList& sources, int timeoutMs) {
    const QString path = instanceSocketPath();
    if (!QFileInfo::exists(path) || !ownedByThisUser(path)) return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(encodeMessage(sources));
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(timeoutMs)) return false;
    }
    if (!socket.waitForReadyRead(timeoutMs)) return false;
    char answer = 0;
    return socket.read(&answer, 1) == 1 && answer == kTaken;
}

InstanceServer::InstanceServer(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &InstanceServer::acceptConnection);
}

InstanceServer::~InstanceServer() {
    server_->close(); // removes the socket file, so the next launch starts a window of its own
}

bool InstanceServer::listen() {
    const QString path = instanceSocketPath();
    if (server_->listen(path)) return true;
    if (server_->serverError() != QAbstractSocket::AddressInUseError) return false;
    // Left behind by a window that did not end cleanly?  Only then is it taken over.
    if (!ownedByThisUser(path)) return false;
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(200)) return false; // another window is alive
    QLocalServer::removeServer(path);
    return server_->listen(path);
}

void InstanceServer::acceptConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kUnfinishedMessageMs, socket, [socket] { socket->abort(); });
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            if (buffer->size() < kHeaderSize) return;
            const qint64 length = announcedLength(*buffer);
            if (length < 0) return socket->abort();
            if (buffer->size() < kHeaderSize + length) return;
            QStringList sources;
            if (buffer->size() != kHeaderSize + length || !decodeBody(buffer->mid(kHeaderSize), &sources))
                return socket->abort();
            socket->write(&kTaken, 1);
            socket->flush();
            socket->disconnectFromServer();
            // The launch is answered before anything is opened: an open may take a while or ask a
            // question, and the launch must end at once.
            QMetaObject::invokeMethod(
                this, [this, sources] { emit sourcesReceived(sources); }, Qt::QueuedConnection);
        });
    }
}

} // namespace sulcara::platform
