// Moving the bytes of one RETR, STOR, APPE or listing over an open data connection, without
// blocking the session: the file is read or written piece by piece as the socket is ready.
#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>

#include <memory>

namespace sulcara::ftp {

class Transfer : public QObject {
    Q_OBJECT

  public:
    enum class Outcome { Complete, ConnectionLost, LocalError };

    // Sends everything `source` holds from its current position, then closes the connection.
    static Transfer* sending(QTcpSocket* socket, std::unique_ptr<QIODevice> source, QObject* parent);
    // Writes everything that arrives until the client closes the connection.  A QSaveFile sink is
    // committed only then, so an upload that fails or is aborted leaves the old file as it was.
    static Transfer* receiving(QTcpSocket* socket, std::unique_ptr<QFileDevice> sink, QObject* parent);

    void start();
    // Ends the transfer at once; an unfinished upload is discarded (an appended one stays as far
    // as it got).  No signal follows.
    void abort();
    qint64 bytesMoved() const { return moved_; }

  signals:
    void progressed();
    void finished(sulcara::ftp::Transfer::Outcome outcome, const QString& reason);

  private:
    Transfer(QTcpSocket* socket, QObject* parent);
    qint64 waiting() const;
    void pump();
    void receive();
    void connectionEnded();
    void finish(Outcome outcome, const QString& reason);

    QPointer<QTcpSocket> socket_;
    std::unique_ptr<QIODevice> source_;
    std::unique_ptr<QFileDevice> sink_;
    QByteArray buffer_;
    qint64 moved_ = 0;
    bool sourceDone_ = false;
    bool finished_ = false;
};

} // namespace sulcara::ftp
