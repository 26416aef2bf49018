// The byte stream of one data connection, in the clear or inside TLS.
//
// TLS on data connections is done here with OpenSSL over the socket rather than with QSslSocket:
// a client that ends an upload with a full TLS shutdown (it sends close_notify and waits for the
// server's) must get that answer, and QSslSocket closes without one once the peer has sent its own.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpSocket>

#include <memory>

using SSL = struct ssl_st;
using SSL_CTX = struct ssl_ctx_st;

namespace sulcara::ftp {

class DataLink : public QObject {
    Q_OBJECT

  public:
    // Sends in the clear over the socket, or starts a TLS handshake on it as the server when a
    // context is given; ready() follows once the link carries data.
    static DataLink* over(QTcpSocket* socket, SSL_CTX* tls, QObject* parent);
    ~DataLink() override;

    void write(const char* data, qint64 size);
    // In the clear only: sends the next bytes of an open file from *offset straight to the socket
    // and advances *offset.  Returns the bytes sent (0: the file has no more), kWouldBlock when the
    // socket is full (written() follows once it has room), or kFailed (errno says why).
    static constexpr qint64 kWouldBlock = -1;
    static constexpr qint64 kFailed = -2;
    bool canSendFile() const { return !secure_ && socket_; }
    qint64 sendFile(int fileDescriptor, qint64* offset);
    QByteArray readAll();
    // Bytes handed to the link that the system has not taken yet.
    qint64 waiting() const;
    // Ends the stream in order: everything written goes out first (then the TLS close_notify).
    void close();
    void abort();

  signals:
    void ready();
    void readable();
    void written();
    // The client ended the stream (or it was closed here and is gone now).
    void ended();
    void broken(const QString& reason);

  private:
    DataLink(QTcpSocket* socket, QObject* parent);
    void rawArrived();
    void handshake();
    void decrypt();
    void flushTls();
    void fail(const QString& reason);

    QPointer<QTcpSocket> socket_;
    QSocketNotifier* writable_ = nullptr;
    SSL* ssl_ = nullptr;
    QByteArray plain_;
    QByteArray staged_;
    qint64 stagedAt_ = 0;
    bool secure_ = false;
    bool handshaken_ = false;
    bool endedSent_ = false;
    bool peerClosed_ = false;
};

// The server's TLS context for data connections, made from the configured files.  Null with the
// reason when they cannot be used.
std::shared_ptr<SSL_CTX> makeDataTlsContext(const QString& certificateFile, const QString& keyFile,
                                            QString* reason);

} // namespace sulcara::ftp
