/*
 * Moves one transfer's bytes between a local device and a DataLink, driven by the link's signals
 * once start() connects them. Sending runs pump() on each written() signal: for a QFile it uses
 * the link's sendFile path when the link allows, and otherwise it copies chunks. Receiving runs
 * receive() on each readable() signal. The link's ended() signal settles the outcome in
 * linkEnded(), and finish() emits finished() at most once.
 */
#include "transfer.h"

#include "data_link.h"
#include "ftp_limits.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

namespace sulcara::ftp {

namespace {
// Number of sendFile pieces per call before sendFromFile() yields to the event loop.
constexpr int kPiecesPerTurn = 64;
} // namespace

Transfer::Transfer(DataLink* link, QObject* parent) : QObject(parent), link_(link) {}

Transfer* Transfer::sending(DataLink* link, std::unique_ptr<QIODevice> source, QObject* parent) {
    auto* transfer = new Transfer(link, parent);
    transfer->source_ = std::move(source);
    return transfer;
}

Transfer* Transfer::receiving(DataLink* link, std::unique_ptr<QFileDevice> sink, QObject* parent) {
    auto* transfer = new Transfer(link, parent);
    transfer->sink_ = std::move(sink);
    return transfer;
}

void Transfer::start() {
    connect(link_, &DataLink::ended, this, &Transfer::linkEnded);
    connect(link_, &DataLink::broken, this,
            [this](const QString& reason) { finish(Outcome::ConnectionLost, reason); });
    // The factory that filled source_ decides the direction; a receiving transfer has an empty
    // source_.
    if (source_) {
        connect(link_, &DataLink::written, this, &Transfer::pump);
        buffer_.resize(kTransferChunkBytes);
        pump();
    } else {
        connect(link_, &DataLink::readable, this, &Transfer::receive);
        receive();
    }
}

void Transfer::pump() {
    // sourceDone_ stops further writes after close(). link_ is a QPointer and becomes null if the
    // link is destroyed.
    if (finished_ || sourceDone_ || !link_) return;
    auto* file = dynamic_cast<QFile*>(source_.get());
    if (file && link_->canSendFile()) {
        sendFromFile(file);
        return;
    }
    // Stops reading once kTransferBacklogBytes wait unsent; the next written() signal calls pump()
    // again.
    while (link_ && link_->waiting() < kTransferBacklogBytes) {
        const qint64 n = source_->read(buffer_.data(), buffer_.size());
        if (n < 0) {
            finish(Outcome::LocalError, source_->errorString());
            return;
        }
        if (n == 0) {
            sourceDone_ = true;
            // Closing sends what is still waiting first; ended() then completes the transfer.
            link_->close();
            return;
        }
        link_->write(buffer_.constData(), n);
    }
    emit progressed();
}

void Transfer::sendFromFile(QFile* file) {
    // Takes the file's position only once, so a source positioned before start() is sent from
    // there; sendFile then advances fileOffset_ itself.
    if (fileOffset_ < 0) fileOffset_ = file->pos();
    // A client that reads as fast as the file is sent never fills the socket; the session's other
    // events (ABOR on the control connection) get their turn every few megabytes all the same.
    for (int piece = 0;; ++piece) {
        if (piece == kPiecesPerTurn) {
            QMetaObject::invokeMethod(this, &Transfer::pump, Qt::QueuedConnection);
            break;
        }
        const qint64 sent = link_->sendFile(file->handle(), &fileOffset_);
        // kWouldBlock means the socket is full, and the next written() signal resumes sending.
        if (sent == DataLink::kWouldBlock) break;
        if (sent == DataLink::kFailed) {
            finish(Outcome::ConnectionLost, QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        // Zero bytes sent means the end of the file.
        if (sent == 0) {
            sourceDone_ = true;
            link_->close();
            return;
        }
    }
    emit progressed();
}

void Transfer::receive() {
    if (finished_ || !link_ || !sink_) return;
    const QByteArray piece = link_->readAll();
    if (piece.isEmpty()) return;
    // A partial write is treated as a failure of the device.
    if (sink_->write(piece) != piece.size()) {
        finish(Outcome::LocalError, sink_->errorString());
        return;
    }
    emit progressed();
}

void Transfer::linkEnded() {
    if (finished_) return;
    if (source_) {
        if (sourceDone_)
            finish(Outcome::Complete, {});
        else
            finish(Outcome::ConnectionLost, QStringLiteral("the client closed the data connection early"));
        return;
    }
    // Reads whatever arrived together with the end before the sink is committed or closed.
    receive();
    if (finished_) return;
    // A QSaveFile replaces its target only on commit; any other sink is flushed, then closed.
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
    // abort() runs only for failures, so a complete transfer's link is not aborted after its
    // orderly close.
    if (outcome != Outcome::Complete) abort();
    finished_ = true;
    emit finished(outcome, reason);
}

void Transfer::abort() {
    finished_ = true;
    if (auto* saveFile = dynamic_cast<QSaveFile*>(sink_.get())) saveFile->cancelWriting();
    sink_.reset();
    source_.reset();
    if (link_) {
        // Disconnects this object's slots first, so the abort triggers no further ended() or
        // broken() handling here.
        link_->disconnect(this);
        link_->abort();
    }
}

} // namespace sulcara::ftp
