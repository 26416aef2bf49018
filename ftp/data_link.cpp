/*
 * Carries one FTP data connection over a QTcpSocket, either passing bytes straight through or
 * running a server-side TLS session in OpenSSL between two memory BIOs. over() wires the socket's
 * signals to the link; under TLS, incoming ciphertext is pushed into the read BIO and driven
 * through handshake() and then decrypt(), while flushTls() copies whatever OpenSSL queues in the
 * write BIO to the socket. handshaken_ gates written() and ended(), plain_ holds decrypted bytes
 * until readAll() takes them, and every failure goes through fail(), which aborts the socket
 * before broken() is emitted.
 */
#include "data_link.h"

#include "ftp_limits.h"

#include <QFile>

#include <cerrno>

#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace sulcara::ftp {
namespace {

// Takes the oldest queued OpenSSL error and empties the rest of this thread's queue, so a later
// failure does not report a stale one; an empty queue gives a generic text.
QString lastTlsError() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return QStringLiteral("TLS failed");
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return QString::fromLatin1(text);
}

} // namespace

std::shared_ptr<SSL_CTX> makeDataTlsContext(const QString& certificateFile, const QString& keyFile,
                                            QString* reason) {
    std::shared_ptr<SSL_CTX> context(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
    if (!context) {
        *reason = lastTlsError();
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
    // encodeName gives the file system's 8-bit form of the path, which OpenSSL's file functions
    // take.
    const QByteArray certificate = QFile::encodeName(certificateFile);
    const QByteArray key = QFile::encodeName(keyFile);
    if (SSL_CTX_use_certificate_chain_file(context.get(), certificate.constData()) != 1) {
        *reason = QStringLiteral("Cannot read the certificate %1").arg(certificateFile);
        ERR_clear_error();
        return nullptr;
    }
    // Checking the key against the certificate catches a key file that reads fine but belongs to
    // another certificate.
    if (SSL_CTX_use_PrivateKey_file(context.get(), key.constData(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(context.get()) != 1) {
        *reason =
            QStringLiteral("Cannot read the key %1, or it does not belong to the certificate").arg(keyFile);
        ERR_clear_error();
        return nullptr;
    }
    return context;
}

DataLink::DataLink(QTcpSocket* socket, QObject* parent) : QObject(parent), socket_(socket) {}

DataLink* DataLink::over(QTcpSocket* socket, SSL_CTX* tls, QObject* parent) {
    auto* link = new DataLink(socket, parent);
    // Bytes flushed during the handshake also raise bytesWritten; only those written after it
    // reach callers as written().
    connect(socket, &QTcpSocket::bytesWritten, link, [link] {
        if (link->handshaken_) emit link->written();
    });
    connect(socket, &QTcpSocket::readyRead, link, &DataLink::rawArrived);
    // A close before the handshake finished is a failure. After it, rawArrived() reads the last
    // bytes so readable() comes before ended(), and endedSent_ keeps ended() to one emission.
    connect(socket, &QAbstractSocket::disconnected, link, [link] {
        if (!link->handshaken_) {
            link->fail(QStringLiteral("the client closed the data connection during the TLS handshake"));
            return;
        }
        link->rawArrived();
        if (!link->endedSent_) {
            link->endedSent_ = true;
            emit link->ended();
        }
    });
    connect(socket, &QAbstractSocket::errorOccurred, link, [link](QAbstractSocket::SocketError error) {
        // The client closing its end is the normal end of an upload; disconnected() tells it.
        if (error != QAbstractSocket::RemoteHostClosedError) link->fail(link->socket_->errorString());
    });
    if (!tls) {
        link->handshaken_ = true;
        // Queued so the caller can connect to ready() after over() returns; an immediate emit
        // would reach no one.
        QMetaObject::invokeMethod(link, &DataLink::ready, Qt::QueuedConnection);
        return link;
    }
    link->secure_ = true;
    link->ssl_ = SSL_new(tls);
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    // ssl_ takes both BIOs: rbio receives what the socket read, wbio collects records to send, and
    // freeing ssl_ in the destructor frees them too.
    SSL_set_bio(link->ssl_, in, out);
    SSL_set_accept_state(link->ssl_);
    // Queued for the same reason as ready(); the first pass also handles a ClientHello already
    // waiting in the socket.
    QMetaObject::invokeMethod(link, &DataLink::rawArrived, Qt::QueuedConnection);
    return link;
}

DataLink::~DataLink() {
    if (ssl_) SSL_free(ssl_);
}

void DataLink::rawArrived() {
    if (!socket_) return;
    // In the clear the bytes stay in the socket for readAll(); under TLS all of them move into the
    // read BIO at once.
    if (!secure_) {
        if (socket_->bytesAvailable() > 0) emit readable();
        return;
    }
    const QByteArray raw = socket_->readAll();
    // A memory BIO grows as needed, so a short write only means allocation failed.
    if (!raw.isEmpty() && BIO_write(SSL_get_rbio(ssl_), raw.constData(), int(raw.size())) != raw.size()) {
        fail(QStringLiteral("out of memory for TLS"));
        return;
    }
    if (!handshaken_)
        handshake();
    else
        decrypt();
}

void DataLink::handshake() {
    const int result = SSL_do_handshake(ssl_);
    // The handshake may queue records to send even when it returns WANT_READ, so the write BIO is
    // flushed before the result is looked at.
    flushTls();
    if (result == 1) {
        handshaken_ = true;
        emit ready();
        // Application data that came in the same read as the last handshake record is already in
        // the read BIO and is decrypted now.
        decrypt();
        return;
    }
    const int error = SSL_get_error(ssl_, result);
    if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) fail(lastTlsError());
}

void DataLink::decrypt() {
    char buffer[65536];
    // Reads whole records into plain_ in pieces of up to 64 KiB until OpenSSL needs more input;
    // nothing is read after close_notify.
    while (!peerClosed_) {
        const int n = SSL_read(ssl_, buffer, sizeof buffer);
        if (n > 0) {
            plain_.append(buffer, n);
            continue;
        }
        const int error = SSL_get_error(ssl_, n);
        if (error == SSL_ERROR_ZERO_RETURN) {
            // The client's close_notify: answer it, so a client waiting for a clean shutdown gets it.
            peerClosed_ = true;
            SSL_shutdown(ssl_);
            flushTls();
            break;
        }
        // WANT_READ means the rest of a record has not arrived yet; any other error ends the link.
        if (error != SSL_ERROR_WANT_READ) {
            fail(lastTlsError());
            return;
        }
        break;
    }
    if (!plain_.isEmpty()) emit readable();
    // The stream ends once the answer has gone out and the connection is closed (disconnected()).
    if (peerClosed_ && socket_) socket_->disconnectFromHost();
}

void DataLink::flushTls() {
    BIO* out = SSL_get_wbio(ssl_);
    char buffer[65536];
    int n = 0;
    while ((n = BIO_read(out, buffer, sizeof buffer)) > 0)
        if (socket_) socket_->write(buffer, n);
}

void DataLink::write(const char* data, qint64 size) {
    if (!socket_) return;
    if (!secure_) {
        socket_->write(data, size);
        return;
    }
    while (size > 0) {
        // SSL_write takes an int length, so large writes go in pieces of at most 1 MiB, each
        // flushed before the next.
        const int piece = int(std::min<qint64>(size, 1 << 20));
        const int n = SSL_write(ssl_, data, piece);
        if (n <= 0) {
            fail(lastTlsError());
            return;
        }
        data += n;
        size -= n;
        flushTls();
    }
}

// One staged piece lives across calls: a new kDirectSendBytes piece is read with pread at *offset
// only once the last is fully sent. E.g. a 64 KiB piece sent as 40 KiB then 24 KiB advances
// *offset by each, and the third call reads again.
qint64 DataLink::sendFile(int fileDescriptor, qint64* offset) {
    const int socket = int(socket_->socketDescriptor());
    if (stagedAt_ == staged_.size()) {
        staged_.resize(kDirectSendBytes);
        const ssize_t n = ::pread(fileDescriptor, staged_.data(), size_t(staged_.size()), off_t(*offset));
        if (n < 0) return kFailed;
        // Near the end of the file the piece shrinks to what was read; zero bytes means the file
        // is done.
        staged_.resize(n);
        stagedAt_ = 0;
        if (n == 0) return 0;
    }
    const ssize_t sent =
        ::send(socket, staged_.constData() + stagedAt_, size_t(staged_.size() - stagedAt_), MSG_NOSIGNAL);
    if (sent >= 0) {
        stagedAt_ += sent;
        *offset += sent;
        return qint64(sent);
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK) return kFailed;
    // The socket's own notifier only watches while Qt has bytes of its own to write, and it has
    // none here: this one says when the kernel has room again.
    if (!writable_) {
        writable_ = new QSocketNotifier(socket, QSocketNotifier::Write, this);
        connect(writable_, &QSocketNotifier::activated, this, [this] {
            writable_->setEnabled(false);
            emit written();
        });
    }
    // Re-enabled on each would-block and disabled in its own handler, so one written() follows
    // each kWouldBlock.
    writable_->setEnabled(true);
    return kWouldBlock;
}

QByteArray DataLink::readAll() {
    if (!secure_) return socket_ ? socket_->readAll() : QByteArray();
    QByteArray out;
    // Swapping hands over the decrypted bytes and leaves plain_ empty without a copy.
    out.swap(plain_);
    return out;
}

qint64 DataLink::waiting() const {
    return socket_ ? socket_->bytesToWrite() : 0;
}

void DataLink::close() {
    if (writable_) writable_->setEnabled(false);
    if (!socket_) return;
    // After the client's close_notify, decrypt() has already answered it with a shutdown of its
    // own.
    if (secure_ && !peerClosed_) {
        SSL_shutdown(ssl_);
        flushTls();
    }
    socket_->disconnectFromHost();
}

void DataLink::abort() {
    if (writable_) writable_->setEnabled(false);
    if (socket_) {
        // Disconnecting first keeps abort() from reaching this link through disconnected() or
        // errorOccurred().
        socket_->disconnect(this);
        socket_->abort();
    }
}

void DataLink::fail(const QString& reason) {
    abort();
    emit broken(reason);
}

} // namespace sulcara::ftp
