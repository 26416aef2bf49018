#include "transfer.h"

#include "ftp_limits.h"

#include <QSaveFile>
#include <QSslSocket>

namespace sulcara::ftp {

Transfer::Transfer(QTcpSocket* socket, QObject* parent) : QObject(parent), socket_(socket) {}

Transfer* Transfer::sending(QTcpSocket* socket, std::unique_ptr<QIODevice> source, QObject* parent) {
    auto* transfer = new Transfer(socket, parent);
    transfer->source_ = std::move(source);
    return transfer;
}

Transfer* Transfer::receiving(QTcpSocket* socket, std::unique_ptr<QFileDevice> sink, QObject* parent) {
    auto* transfer = new Transfer(socket, parent);
    transfer->sink_ = std::move(sink);
    return transfer;
}

qint64 Transfer::waiting() const {
    qint64 bytes = socket_->bytesToWrite();
    if (auto* ssl = qobject_cast<QSslSocket*>(socket_.data())) bytes += ssl->encryptedBytesToWrite();
    return bytes;
}

void Transfer::start() {
    connect(socket_, &QAbstractSocket::disconnected, this, &Transfer::connectionEnded);
    connect(socket_, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // The client closing its end is how an upload ends; it is handled with the disconnect.
        if (error == QAbstractSocket::RemoteHostClosedError) {
            connectionEnded();
            return;
        }
        if (sink_) receive();
        finish(Outcome::ConnectionLost, socket_->errorString());
    });
    if (source_) {
        connect(socket_, &QIODevice::bytesWritten, this, &Transfer::pump);
        if (auto* ssl = qobject_cast<QSslSocket*>(socket_.data()))
            connect(ssl, &QSslSocket::encryptedBytesWritten, this, &Transfer::pump);
        buffer_.resize(kTransferChunkBytes);
        pump();
    } else {
        connect(socket_, &QIODevice::readyRead, this, &Transfer::receive);
        receive();
    }
}

void Transfer::pump() {
    if (finished_ || sourceDone_ || !socket_) return;
    while (waiting() < kTransferBacklogBytes) {
        const qint64 n = source_->read(buffer_.data(), buffer_.size());
        if (n < 0) {
            finish(Outcome::LocalError, source_->errorString());
            return;
        }
        if (n == 0) {
            sourceDone_ = true;
            // Closing waits until everything written has gone out; disconnected() then ends it.
            socket_->disconnectFromHost();
            return;
        }
        if (socket_->write(buffer_.constData(), n) != n) {
            finish(Outcome::ConnectionLost, socket_->errorString());
            return;
        }
        moved_ += n;
    }
    emit progressed();
}

void Transfer::receive() {
    if (finished_ || !socket_) return;
    while (socket_->bytesAvailable() > 0) {
        const QByteArray piece = socket_->read(kTransferChunkBytes);
        if (piece.isEmpty()) break;
        if (sink_->write(piece) != piece.size()) {
            finish(Outcome::LocalError, sink_->errorString());
            return;
        }
        moved_ += piece.size();
    }
    emit progressed();
}

void Transfer::connectionEnded() {
    if (finished_) return;
    if (source_) {
        if (sourceDone_ && waiting() == 0)
            finish(Outcome::Complete, {});
        else
            finish(Outcome::ConnectionLost, QStringLiteral("the client closed the data connection early"));
        return;
    }
    receive();
    if (finished_) return;
    if (auto* saveFile = dynamic_cast<QSaveFile*>(sink_.get())) {
        if (!saveFile->commit()) {
            finish(Outcome::LocalError, saveFile->errorString());
            return;
        }
    } else if (!sink_->flush()) {
        finish(Outcome::LocalError, sink_->errorString());
        return;
    } else {
        sink_->close();
    }
    finish(Outcome::Complete, {});
}

void Transfer::finish(Outcome outcome, const QString& reason) {
    if (finished_) return;
    finished_ = true;
    if (outcome != Outcome::Complete) abort();
    finished_ = true;
    emit finished(outcome, reason);
}

void Transfer::abort() {
    finished_ = true;
    if (auto* saveFile = dynamic_cast<QSaveFile*>(sink_.get())) saveFile->cancelWriting();
    sink_.reset();
    source_.reset();
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
    }
}

} // namespace sulcara::ftp
