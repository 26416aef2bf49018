/*
 * Accepts FTP control connections and runs each client's session on a thread of its own, all
 * sessions sharing one checked, read-only SessionConfig. start() validates the settings through
 * checkedConfig(), loading the TLS files twice, once for QSslSocket on control connections and
 * once as an OpenSSL context for data links, and then listens. incomingConnection() refuses
 * clients over the total or per-address limit and otherwise starts a SessionThread that is counted
 * until its finished() signal removes it. stop() stops listening, quits and waits for every
 * thread, then delivers their queued log lines before logging its own.
 */
#include "ftp_server.h"

#include "data_link.h"
#include "ftp_session.h"
#include "password_hash.h"
#include "session_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QSysInfo>
#include <QTcpServer>
#include <QThread>

#include <openssl/crypto.h>

#include <sys/socket.h>
#include <unistd.h>

namespace sulcara::ftp {
namespace {

// Written raw to the refused descriptor, since no socket object is ever made for it.
const QByteArray kTooManyConnections = "300 Too many connections. Try again later.\r\n";

// One client's session, made, run and destroyed on its own thread.
class SessionThread : public QThread {
  public:
    SessionThread(qintptr descriptor, std::shared_ptr<const SessionConfig> config, FtpServer* server)
        : descriptor_(descriptor), config_(std::move(config)), server_(server) {}

  protected:
    void run() override {
        {
            // The session lives on this thread's stack, so it is built and destroyed here; exec()
            // runs its events until finished() or stop() quits the loop.
            FtpSession session(descriptor_, config_);
            // Queued: the lines reach the server on the thread that owns it.
            QObject::connect(&session, &FtpSession::logLine, server_, &FtpServer::logLine,
                             Qt::QueuedConnection);
            // The session is the context, so quit() is called on this thread.
            QObject::connect(&session, &FtpSession::finished, &session, [this] { quit(); });
            session.begin();
            exec();
        }
        // QThread::wait() returns before the thread's exit handlers have run, and a server stopped
        // just before the program ends must not leave the thread's OpenSSL state behind.
        OPENSSL_thread_stop();
    }

  private:
    qintptr descriptor_;
    std::shared_ptr<const SessionConfig> config_;
    FtpServer* server_;
};

// Reads the peer straight from the descriptor before any socket object exists; on failure the
// address is null.
QHostAddress peerOf(qintptr descriptor) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
    return QHostAddress(reinterpret_cast<const sockaddr*>(&address));
}

QString hostKey(const QHostAddress& address) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

bool loadTls(const ServerSettings& settings, QSslConfiguration* tls, QString* error) {
    if (!QSslSocket::supportsSsl()) {
        *error = QStringLiteral("TLS is not available: no TLS library could be loaded");
        return false;
    }
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(settings.certificateFile, QSsl::Pem);
    if (chain.isEmpty()) {
        *error = QStringLiteral("Cannot read the certificate %1").arg(settings.certificateFile);
        return false;
    }
    QFile keyFile(settings.keyFile);
    if (!keyFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot read the key %1: %2").arg(settings.keyFile, keyFile.errorString());
        return false;
    }
    const QByteArray keyBytes = keyFile.readAll();
    QSslKey key;
    // QSslKey is not told the algorithm by the PEM text, so each one is tried until one parses; no
    // pass phrase is given, so an encrypted key never parses.
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
        key = QSslKey(keyBytes, algorithm, QSsl::Pem);
        if (!key.isNull()) break;
    }
    if (key.isNull()) {
        *error = QStringLiteral("Cannot read the key %1: not a PEM private key without a pass phrase")
                     .arg(settings.keyFile);
        return false;
    }
    *tls = QSslConfiguration::defaultConfiguration();
    tls->setLocalCertificateChain(chain);
    tls->setPrivateKey(key);
    tls->setProtocol(QSsl::TlsV1_2OrLater);
    // Clients are never asked for a certificate.
    tls->setPeerVerifyMode(QSslSocket::VerifyNone);
    return true;
}

// Returns the first problem found, or an empty text once config is filled; the settings are copied
// so an empty root can be replaced by the default.
QString checkedConfig(const ServerSettings& given, SessionConfig* config) {
    ServerSettings settings = given;
    if (settings.rootFolder.isEmpty()) settings.rootFolder = defaultRootFolder();
    const ServerLimits& limits = settings.limits;
    if (limits.maxConnections < 1 || limits.maxConnectionsPerAddress < 1 || limits.idleTimeoutSeconds < 1 ||
        limits.dataConnectTimeoutSeconds < 1 || limits.maxCommandLineBytes < 64)
        return QStringLiteral("The server's limits must be positive numbers");
    if (!QDir().mkpath(settings.rootFolder) || !QFileInfo(settings.rootFolder).isDir())
        return QStringLiteral("Cannot create the FTP folder %1").arg(settings.rootFolder);
    if (!settings.userName.isEmpty() && !isPasswordHash(settings.passwordHash))
        return QStringLiteral("The password of the FTP user %1 is not set").arg(settings.userName);
    if (settings.userName.isEmpty() && !settings.anonymousReadOnly)
        return QStringLiteral("Set a user name and password, or allow anonymous read-only access");
    // Exactly one of the two set is an error; neither set leaves config->tls empty and the server
    // without TLS.
    if (settings.certificateFile.isEmpty() != settings.keyFile.isEmpty())
        return QStringLiteral("TLS needs both a certificate and its key");
    if (!settings.certificateFile.isEmpty()) {
        QSslConfiguration tls;
        QString error;
        if (!loadTls(settings, &tls, &error)) return error;
        config->tls = tls;
        // The same files are loaded again as an OpenSSL context, since data links run their own
        // TLS rather than QSslSocket.
        config->dataTls = makeDataTlsContext(settings.certificateFile, settings.keyFile, &error);
        if (!config->dataTls) return error;
    }
    config->jail = PathJail(settings.rootFolder);
    config->settings = settings;
    config->systemName = QSysInfo::prettyProductName();
    return {};
}

} // namespace

QString defaultRootFolder() {
    return QDir::homePath() + QStringLiteral("/FTP");
}

class FtpServer::Private : public QTcpServer {
  public:
    explicit Private(FtpServer* owner) : owner_(owner) {}

    std::shared_ptr<const SessionConfig> config;
    QList<SessionThread*> threads;
    QHash<QString, int> perAddress;

  protected:
    // Runs on the server's thread for each accepted descriptor; until a SessionThread takes it,
    // closing it on refusal is done here.
    void incomingConnection(qintptr descriptor) override {
        const QString key = hostKey(peerOf(descriptor));
        const ServerLimits& limits = config->settings.limits;
        // E.g. with a per-address limit of 10 and ten sessions from one host, the eleventh is
        // refused even when the total is far below maxConnections.
        if (threads.size() >= limits.maxConnections ||
            perAddress.value(key) >= limits.maxConnectionsPerAddress) {
            // The one line fits any fresh socket's buffer; the client is not waited for.
            [[maybe_unused]] const ssize_t sent = ::send(int(descriptor), kTooManyConnections.constData(),
                                                         size_t(kTooManyConnections.size()), MSG_NOSIGNAL);
            ::shutdown(int(descriptor), SHUT_RDWR);
            ::close(int(descriptor));
            emit owner_->logLine(QStringLiteral("%1: refused, too many connections").arg(key));
            return;
        }
        auto* thread = new SessionThread(descriptor, config, owner_);
        threads.append(thread);
        ++perAddress[key];
        // The handler runs on the server's thread, since owner_ is the context. removeOne()
        // failing means stop() already took the thread and deletes it itself, so the counts are
        // not touched twice.
        QObject::connect(thread, &QThread::finished, owner_, [this, thread, key] {
            if (!threads.removeOne(thread)) return;
            if (--perAddress[key] <= 0) perAddress.remove(key);
            // finished() may arrive before run() has fully returned; wait() lets it return before
            // the delete.
            thread->wait();
            delete thread;
        });
        thread->start();
    }

  private:
    FtpServer* owner_;
};

FtpServer::FtpServer(QObject* parent) : QObject(parent), d_(std::make_unique<Private>(this)) {}

FtpServer::~FtpServer() {
    stop();
}

QString FtpServer::start(const ServerSettings& settings) {
    // A second start replaces the running listener and its sessions instead of adding another.
    stop();
    auto config = std::make_shared<SessionConfig>();
    const QString error = checkedConfig(settings, config.get());
    // Nothing has changed on failure, and the server stays stopped.
    if (!error.isEmpty()) return error;
    QHostAddress address;
    // Only a literal address is accepted; a host name is not looked up.
    if (!address.setAddress(settings.listenAddress))
        return QStringLiteral("%1 is not an address to listen on").arg(settings.listenAddress);
    // Stored before listen(), because incomingConnection() reads it for every client.
    d_->config = config;
    if (!d_->listen(address, settings.port)) {
        const QString reason = d_->serverError() == QAbstractSocket::AddressInUseError
                                   ? QStringLiteral("the port is in use by another program")
                                   : d_->errorString();
        return QStringLiteral("Cannot listen on %1 port %2: %3")
            .arg(settings.listenAddress)
            .arg(settings.port)
            .arg(reason);
    }
    emit logLine(QStringLiteral("FTP server started."));
    return {};
}

void FtpServer::stop() {
    if (!d_->isListening()) return;
    d_->close();
    // Taking and clearing the lists first makes later finished() handlers find nothing, leaving
    // these threads to this loop alone.
    const QList<SessionThread*> threads = d_->threads;
    d_->threads.clear();
    d_->perAddress.clear();
    // All threads are asked to quit before any is waited on, so they wind down together rather
    // than one after another.
    for (SessionThread* thread : threads)
        thread->quit();
    for (SessionThread* thread : threads) {
        thread->wait();
        delete thread;
    }
    // What the sessions logged before they ended comes before the line that says the server stopped.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    emit logLine(QStringLiteral("FTP server stopped."));
}

bool FtpServer::isRunning() const {
    return d_->isListening();
}

QHostAddress FtpServer::serverAddress() const {
    return d_->serverAddress();
}

quint16 FtpServer::serverPort() const {
    return d_->serverPort();
}

} // namespace sulcara::ftp
