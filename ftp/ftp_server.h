// The FTP server as the window and sulcara-ftpd use it: one object that listens, serves every
// client on a thread of its own, and reports what happens as log lines on the thread that owns it.
//
// Nothing here touches widgets.  The settings say what is served and to whom; start() checks them
// and either listens or says in one line why it cannot.
#pragma once

#include "ftp_limits.h"

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <memory>

namespace sulcara::ftp {

// How much one server lets its clients take.  Every value is positive.
struct ServerLimits {
    int maxConnections = kDefaultMaxConnections;                // all clients together
    int maxConnectionsPerAddress = kDefaultMaxPerAddress;       // clients from one address
    int idleTimeoutSeconds = kDefaultIdleTimeoutSeconds;        // silence on the control connection
    int dataConnectTimeoutSeconds = kDefaultDataTimeoutSeconds; // a data connection that never opens
    int maxCommandLineBytes = kDefaultMaxCommandLine;           // one command with its argument
};

struct ServerSettings {
    // The only folder clients see; created when missing.  Empty means defaultRootFolder().
    QString rootFolder;
    QString listenAddress = QStringLiteral("127.0.0.1");
    quint16 port = kDefaultPort; // 0 takes a free port (see FtpServer::serverPort)
    // The one account.  The password is kept only as makePasswordHash() made it; an empty user
    // name means there is no account (then only anonymous log-in, when allowed, gets in).
    QString userName;
    QString passwordHash;
    // "anonymous", "ftp" and "guest" may log in with any password and only read.
    bool anonymousReadOnly = false;
    // Both set: AUTH TLS is offered on the control connection and PROT P on data connections, and
    // the account's password is accepted only over TLS.
    QString certificateFile;
    QString keyFile;
    ServerLimits limits;
};

// ~/FTP, the folder served when the settings name none.
QString defaultRootFolder();

class FtpServer : public QObject {
    Q_OBJECT

  public:
    explicit FtpServer(QObject* parent = nullptr);
    ~FtpServer() override; // stops the server first

    // Checks the settings (root folder, address, account, certificate and key), creates a missing
    // root and starts listening.  Returns an empty text when the server runs; otherwise a line
    // that says what is wrong (for example that the port is in use) and the server stays stopped.
    // Logs "FTP server started." on success.  Starting a running server stops it first.
    [[nodiscard]] QString start(const ServerSettings& settings);
    // Closes every connection (an upload in progress leaves nothing behind), stops listening and
    // logs "FTP server stopped.".  Nothing happens when the server is not running.
    void stop();
    bool isRunning() const;

    // Where the running server listens (the port chosen when the settings said 0).
    QHostAddress serverAddress() const;
    quint16 serverPort() const;

  signals:
    // One line of the log, always delivered on the thread that owns this object.
    void logLine(const QString& line);

  private:
    class Private;
    std::unique_ptr<Private> d_;
};

} // namespace sulcara::ftp
