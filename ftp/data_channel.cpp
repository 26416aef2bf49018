#include "data_channel.h"

#include "command_parser.h"

#include <QSslSocket>

namespace sulcara::ftp {
namespace {

// Hands every accepted connection to a callback instead of queueing it, so that the socket is of
// the kind the channel needs (TLS-capable or plain) from its first byte.
class Listener : public QTcpServer {
  public:
    Listener(std::function<void(qintptr)> accept, QObject* parent)
        : QTcpServer(parent), accept_(std::move(accept)) {}

  protected:
    void incomingConnection(qintptr descriptor) override { accept_(descriptor); }

  private:
    std::function<void(qintptr)> accept_;
};

} // namespace

DataChannel::DataChannel(const QHostAddress& clientAddress, const std::optional<QSslConfiguration>& tls,
                         QObject* parent)
    : QObject(parent), clientAddress_(clientAddress), tls_(tls) {
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this,
            [this] { fail(QStringLiteral("the data connection did not open")); });
}

DataChannel::~DataChannel() {
    if (socket_) socket_->abort();
}

QTcpSocket* DataChannel::newSocket() {
    if (tls_) return new QSslSocket(this);
    return new QTcpSocket(this);
}

bool DataChannel::listen(const QHostAddress& local, QString* reason) {
    listener_ = new Listener(
        [this](qintptr descriptor) {
            QTcpSocket* socket = newSocket();
            if (!socket->setSocketDescriptor(descriptor)) {
                delete socket;
                return;
            }
            // Only the client itself may open its data connection; anyone else could otherwise
            // fetch its download or feed its upload.
            if (socket_ || !sameHost(socket->peerAddress(), clientAddress_)) {
                if (!socket_) emit refusedStranger(socket->peerAddress().toString());
                socket->abort();
                socket->deleteLater();
                return;
            }
            listener_->close();
            take(socket);
        },
        this);
    if (!listener_->listen(local, 0)) {
        *reason = listener_->errorString();
        return false;
    }
    return true;
}

quint16 DataChannel::passivePort() const {
    return listener_ ? listener_->serverPort() : 0;
}

void DataChannel::setActiveTarget(quint16 port) {
    activePort_ = port;
}

void DataChannel::open(bool protect, int timeoutMs) {
    opening_ = true;
    protect_ = protect && tls_.has_value();
    deadline_.start(timeoutMs);
    if (listener_) {
        if (socket_) connected();
        return;
    }
    QTcpSocket* socket = newSocket();
    take(socket);
    connect(socket, &QTcpSocket::connected, this, &DataChannel::connected);
    socket->connectToHost(clientAddress_, activePort_);
}

void DataChannel::take(QTcpSocket* socket) {
    socket_ = socket;
    connect(socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (opening_ && !done_) fail(socket_->errorString());
    });
    // A passive connection may arrive before the command that uses it.
    if (listener_ && opening_) connected();
}

void DataChannel::connected() {
    if (done_) return;
    auto* ssl = qobject_cast<QSslSocket*>(socket_.data());
    if (!protect_ || !ssl) {
        done_ = true;
        deadline_.stop();
        emit opened();
        return;
    }
    ssl->setSslConfiguration(*tls_);
    connect(ssl, &QSslSocket::encrypted, this, [this] {
        if (done_) return;
        done_ = true;
        deadline_.stop();
        emit opened();
    });
    connect(ssl, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
        fail(errors.isEmpty() ? QStringLiteral("TLS failed") : errors.first().errorString());
    });
    ssl->startServerEncryption();
}

void DataChannel::fail(const QString& reason) {
    if (done_) return;
    done_ = true;
    deadline_.stop();
    if (socket_) socket_->abort();
    emit failed(reason);
}

} // namespace sulcara::ftp
