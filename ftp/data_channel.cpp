#include "data_channel.h"

#include "command_parser.h"
#include "data_link.h"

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

DataChannel::DataChannel(const QHostAddress& clientAddress, std::shared_ptr<SSL_CTX> tls, QObject* parent)
    : QObject(parent), clientAddress_(clientAddress), tls_(std::move(tls)) {
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this,
            [this] { fail(QStringLiteral("the data connection did not open")); });
}

DataChannel::~DataChannel() {
    if (socket_) socket_->abort();
}

bool DataChannel::listen(const QHostAddress& local, QString* reason) {
    listener_ = new Listener(
        [this](qintptr descriptor) {
            auto* socket = new QTcpSocket(this);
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
    protect_ = protect && tls_;
    deadline_.start(timeoutMs);
    if (listener_) {
        if (socket_) connected();
        return;
    }
    auto* socket = new QTcpSocket(this);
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
    if (done_ || link_) return;
    link_ = DataLink::over(socket_, protect_ ? tls_.get() : nullptr, this);
    connect(link_, &DataLink::ready, this, [this] {
        if (done_) return;
        done_ = true;
        deadline_.stop();
        emit opened();
    });
    connect(link_, &DataLink::broken, this, [this](const QString& reason) {
        if (!done_) fail(reason);
    });
}

void DataChannel::fail(const QString& reason) {
    if (done_) return;
    done_ = true;
    deadline_.stop();
    if (socket_) socket_->abort();
    emit failed(reason);
}

} // namespace sulcara::ftp
