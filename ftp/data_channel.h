// One data connection of a session: a passive listener that takes only the client's own address,
// or an active connection to a port the client named, optionally protected by TLS.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

using SSL_CTX = struct ssl_ctx_st;

namespace sulcara::ftp {

class DataLink;

class DataChannel : public QObject {
    Q_OBJECT

  public:
    // `tls` is the server's TLS context for data connections when it has one; only then can the
    // channel be protected.
    DataChannel(const QHostAddress& clientAddress, std::shared_ptr<SSL_CTX> tls, QObject* parent = nullptr);
    ~DataChannel() override;

    // Passive: listens on `local` at a free port.  False with the reason when it cannot.
    bool listen(const QHostAddress& local, QString* reason);
    quint16 passivePort() const;
    // Active: the client listens at this port of its own address.
    void setActiveTarget(quint16 port);

    // Makes the connection usable: waits for the client (passive) or connects to it (active),
    // then runs the TLS handshake when `protect` is set.  Emits opened() or failed() once.
    void open(bool protect, int timeoutMs);
    DataLink* link() const { return link_; }

  signals:
    void opened();
    void failed(const QString& reason);
    // A connection from somewhere else than the client, closed unused.
    void refusedStranger(const QString& address);

  private:
    void take(QTcpSocket* socket);
    void connected();
    void fail(const QString& reason);

    QHostAddress clientAddress_;
    std::shared_ptr<SSL_CTX> tls_;
    DataLink* link_ = nullptr;
    QTcpServer* listener_ = nullptr;
    quint16 activePort_ = 0;
    QPointer<QTcpSocket> socket_;
    QTimer deadline_;
    bool opening_ = false;
    bool protect_ = false;
    bool done_ = false;
};

} // namespace sulcara::ftp
