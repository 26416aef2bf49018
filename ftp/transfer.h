// Moving the bytes of one RETR, STOR, APPE or listing over an open data connection, without
// blocking the session: the file is read or written piece by piece as the link is ready.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QPointer>

#include <memory>

namespace sulcara::ftp {

class DataLink;

class Transfer : public QObject {
    Q_OBJECT

  public:
    enum class Outcome { Complete, ConnectionLost, LocalError };

    // Sends everything `source` holds from its current position, then closes the connection.
    static Transfer* sending(DataLink* link, std::unique_ptr<QIODevice> source, QObject* parent);
    // Writes everything that arrives until the client closes the connection.  A QSaveFile sink is
    // committed only then, so an upload that fails or is aborted leaves the old file as it was.
    static Transfer* receiving(DataLink* link, std::unique_ptr<QFileDevice> sink, QObject* parent);

    void start();
    // Ends the transfer at once; an unfinished upload is discarded (an appended one stays as far
    // as it got).  No signal follows.
    void abort();

  signals:
    void progressed();
    void finished(sulcara::ftp::Transfer::Outcome outcome, const QString& reason);

  private:
    Transfer(DataLink* link, QObject* parent);
    void pump();
    void sendFromFile(QFile* file);
    void receive();
    void linkEnded();
    void finish(Outcome outcome, const QString& reason);

    QPointer<DataLink> link_;
    std::unique_ptr<QIODevice> source_;
    std::unique_ptr<QFileDevice> sink_;
    QByteArray buffer_;
    qint64 fileOffset_ = -1;
    bool sourceDone_ = false;
    bool finished_ = false;
};

} // namespace sulcara::ftp
