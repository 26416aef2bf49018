// One client's control connection: reads its commands, checks each against the session's state
// (logged in? allowed? inside the served folder?) and answers it.  Lives on a thread of its own.
#pragma once

#include "command_parser.h"
#include "session_config.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace sulcara::ftp {

class DataChannel;
class DataLink;
class Transfer;

class FtpSession : public QObject {
    Q_OBJECT

  public:
    FtpSession(qintptr descriptor, std::shared_ptr<const SessionConfig> config);
    ~FtpSession() override;

    // Takes over the connection and greets the client; finished() follows at once when the
    // connection cannot be taken.
    void begin();

  signals:
    void logLine(const QString& line);
    void finished();

  private:
    using Handler = void (FtpSession::*)(const QString&);
    struct CommandRule {
        Handler handler;
        bool needsLogin;
        bool writes;
    };
    static const QHash<QByteArray, CommandRule>& commandTable();

    void readCommands();
    void execute(const QByteArray& line);
    void reply(int code, const QString& text);
    void replyLines(int code, const QStringList& lines);
    void log(const QString& text);
    void close();
    void idleTimedOut();

    // Paths: the client's path made clean and the local path when it is allowed.
    QString clientPath(const QString& argument) const;
    std::optional<QString> existingPath(const QString& argument, bool wantDirectory,
                                        QString* clean = nullptr);

    // Data connections and transfers.
    bool prepareTransfer();
    void runTransfer(std::function<Transfer*(DataLink*)> makeTransfer, const QString& doneLog);
    void transferEnded();
    void abortTransfer();

    // Commands.
    void cmdUser(const QString& arg);
    void cmdPass(const QString& arg);
    void cmdQuit(const QString& arg);
    void cmdNoop(const QString& arg);
    void cmdSyst(const QString& arg);
    void cmdFeat(const QString& arg);
    void cmdOpts(const QString& arg);
    void cmdType(const QString& arg);
    void cmdMode(const QString& arg);
    void cmdStru(const QString& arg);
    void cmdAllo(const QString& arg);
    void cmdPwd(const QString& arg);
    void cmdCwd(const QString& arg);
    void cmdCdup(const QString& arg);
    void cmdPasv(const QString& arg);
    void cmdEpsv(const QString& arg);
    void cmdPort(const QString& arg);
    void cmdEprt(const QString& arg);
    void cmdList(const QString& arg);
    void cmdNlst(const QString& arg);
    void cmdMlsd(const QString& arg);
    void cmdMlst(const QString& arg);
    void cmdSize(const QString& arg);
    void cmdMdtm(const QString& arg);
    void cmdRest(const QString& arg);
    void cmdRetr(const QString& arg);
    void cmdStor(const QString& arg);
    void cmdAppe(const QString& arg);
    void cmdDele(const QString& arg);
    void cmdMkd(const QString& arg);
    void cmdRmd(const QString& arg);
    void cmdRnfr(const QString& arg);
    void cmdRnto(const QString& arg);
    void cmdAbor(const QString& arg);
    void cmdAuth(const QString& arg);
    void cmdPbsz(const QString& arg);
    void cmdProt(const QString& arg);
    void cmdSite(const QString& arg);

    enum class ListForm { Long, Names, Facts };
    void sendListing(const QString& arg, ListForm form);
    void storeFile(const QString& arg, bool append);
    void activeTarget(const std::optional<HostPort>& target, const char* verb);
    void passive(bool extended);

    std::shared_ptr<const SessionConfig> config_;
    qintptr descriptor_;
    QTcpSocket* control_ = nullptr;
    QHostAddress peer_;
    QString peerText_;
    QTimer idle_;

    // Log-in.
    QString pendingUser_;
    bool userGiven_ = false;
    bool loggedIn_ = false;
    bool readOnly_ = false;
    bool waitingForLoginReply_ = false;

    // Where the client is and what it asked for.
    QString cwd_ = QStringLiteral("/");
    qint64 restOffset_ = 0;
    QString renameFrom_;
    bool protectData_ = false;
    bool tlsActive_ = false;
    bool closing_ = false;
    bool busy_ = false; // from the 150 reply until the transfer's end

    DataChannel* channel_ = nullptr;
    QPointer<Transfer> transfer_;
    QQueue<QByteArray> heldCommands_;
};

} // namespace sulcara::ftp
