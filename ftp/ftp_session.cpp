/*
 * Runs one FTP control connection: begin() takes over the accepted descriptor, readCommands()
 * splits the stream into lines, and execute() looks each verb up in commandTable(), which says
 * whether it needs a log-in and whether it writes, before calling its handler. The log-in state
 * (userGiven_, loggedIn_, readOnly_), the working folder cwd_ and the pending RNFR path decide
 * what handlers may do, and every client path is resolved through the shared PathJail. A transfer
 * needs a DataChannel from PASV, EPSV, PORT or EPRT; runTransfer() then sets busy_, so other
 * commands wait in heldCommands_ until transferEnded() replays them. finished() tells the owning
 * thread to stop.
 */
#include "ftp_session.h"

#include "data_channel.h"
#include "ftp_limits.h"
#include "listing.h"
#include "password_hash.h"
#include "transfer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSslSocket>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/socket.h>

namespace sulcara::ftp {
namespace {

// Named replies: the texts clients see again and again.
const QString kLoginFirst = QStringLiteral("Please log in with USER and PASS.");
const QString kNoSuchFile = QStringLiteral("No such file or directory.");
const QString kPermissionDenied = QStringLiteral("Permission denied.");
const QString kLoginIncorrect = QStringLiteral("Login incorrect.");
// The greeting and the error replies keep the texts this server has always sent.
const QString kGreeting = QStringLiteral("Indy FTP Server ready.");
const QString kUnknownCommand = QStringLiteral("Unknown Command");
const QString kInvalidSite = QStringLiteral("Invalid SITE command.");
const QString kInternalError = QStringLiteral("Unknown Internal Error");

// Once this many commands wait behind a transfer, readCommands() stops reading; the rest stay in
// the socket until transferEnded() reads again.
constexpr int kMaxHeldCommands = 16;

// Compared without regard to case, so ANONYMOUS, Ftp and guest all count.
bool isAnonymousName(const QString& name) {
    const QString lower = name.toLower();
    return lower == QLatin1String("anonymous") || lower == QLatin1String("ftp") ||
           lower == QLatin1String("guest");
}

// What a log line may show of a client's text: no control characters, not too long.
QString printable(const QString& text) {
    // Keeps at most 200 characters and turns each unprintable one, such as CR or LF, into '?', so
    // a client's text cannot split a log line.
    QString out;
    for (const QChar c : text.left(200))
        out += (c.isPrint() || c == QLatin1Char(' ')) ? c : QLatin1Char('?');
    return out;
}

// LIST and NLST take "ls" options before the path ("LIST -la dir"); they change nothing here.
QString withoutListOptions(const QString& arg) {
    // Drops each leading word that starts with '-'. E.g. "-la  docs" becomes "docs", and "-la"
    // alone becomes empty.
    QString rest = arg.trimmed();
    while (rest.startsWith(QLatin1Char('-'))) {
        const qsizetype space = rest.indexOf(QLatin1Char(' '));
        rest = space < 0 ? QString() : rest.mid(space + 1).trimmed();
    }
    return rest;
}

} // namespace

// Only stores the descriptor; no socket exists until begin().
FtpSession::FtpSession(qintptr descriptor, std::shared_ptr<const SessionConfig> config)
    : config_(std::move(config)), descriptor_(descriptor) {
    idle_.setSingleShot(true);
    connect(&idle_, &QTimer::timeout, this, &FtpSession::idleTimedOut);
}

// A session still connected when it is destroyed tells the client 421, and flush() pushes the
// reply out because no event loop may run to send it.
FtpSession::~FtpSession() {
    abortTransfer();
    if (control_ && control_->state() == QAbstractSocket::ConnectedState && !closing_) {
        control_->write("421 Server shutting down.\r\n");
        control_->flush();
    }
}

// QSslSocket only when TLS is configured; it stays in the clear until AUTH TLS starts encryption.
void FtpSession::begin() {
    if (config_->tls)
        control_ = new QSslSocket(this);
    else
        control_ = new QTcpSocket(this);
    // If the descriptor cannot be taken over, the session ends without a greeting.
    if (!control_->setSocketDescriptor(descriptor_)) {
        emit finished();
        return;
    }
    // Clients send ABOR as urgent data; keep that byte in the stream so the line stays whole.
    const int on = 1;
    ::setsockopt(int(descriptor_), SOL_SOCKET, SO_OOBINLINE, &on, sizeof on);
    peer_ = control_->peerAddress();
    peerText_ = peer_.toString();
    connect(control_, &QIODevice::readyRead, this, &FtpSession::readCommands);
    // A closed control connection ends any transfer as well, and finished() ends the session's
    // thread.
    connect(control_, &QAbstractSocket::disconnected, this, [this] {
        abortTransfer();
        log(QStringLiteral("%1: connection closed").arg(peerText_));
        emit finished();
    });
    log(QStringLiteral("%1: connected").arg(peerText_));
    reply(220, kGreeting);
    // The idle timer runs from the greeting and restarts on each complete line and each transfer
    // progress report.
    idle_.start(config_->settings.limits.idleTimeoutSeconds * 1000);
}

void FtpSession::log(const QString& text) {
    emit logLine(text);
}

void FtpSession::reply(int code, const QString& text) {
    // After close() has begun, nothing more is written, so handlers running afterwards stay
    // silent.
    if (closing_) return;
    control_->write(QStringLiteral("%1 %2\r\n").arg(code).arg(text).toUtf8());
}

// The first line goes out as "code-text", middle lines as given, and the last as "code text". E.g.
// FEAT gives "211-Features:", then " EPRT" and the rest, then "211 End".
void FtpSession::replyLines(int code, const QStringList& lines) {
    if (closing_) return;
    QByteArray out;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        out +=
            (i == 0 ? QStringLiteral("%1-%2\r\n").arg(code).arg(lines[i]) : lines[i] + QStringLiteral("\r\n"))
                .toUtf8();
    out += QStringLiteral("%1 %2\r\n").arg(code).arg(lines.last()).toUtf8();
    control_->write(out);
}

void FtpSession::close() {
    // closing_ makes a second call do nothing; the disconnected() handler then emits finished().
    if (closing_) return;
    closing_ = true;
    idle_.stop();
    abortTransfer();
    control_->disconnectFromHost();
}

void FtpSession::idleTimedOut() {
    reply(421, QStringLiteral("Timeout: closing the control connection."));
    log(QStringLiteral("%1: idle, connection closed").arg(peerText_));
    close();
}

void FtpSession::readCommands() {
    const int maxLine = config_->settings.limits.maxCommandLineBytes;
    // Stops while closing or while a failed log-in's answer is delayed, so commands sent meanwhile
    // stay buffered and run in order afterwards.
    while (!closing_ && !waitingForLoginReply_) {
        if (!control_->canReadLine()) {
            // With no newline yet, more than maxLine waiting bytes can never become an acceptable
            // line, so the connection is closed instead of buffering without end.
            if (control_->bytesAvailable() > maxLine) {
                reply(500, QStringLiteral("Command line too long."));
                log(QStringLiteral("%1: command line too long, connection closed").arg(peerText_));
                close();
            }
            return;
        }
        // readLine returns at most one byte less than its limit. E.g. with 4096 up to 4097 bytes
        // are read: a 4095-byte command with CR LF fits, and a longer line comes back without
        // '\n'.
        QByteArray line = control_->readLine(maxLine + 2);
        if (!line.endsWith('\n')) {
            reply(500, QStringLiteral("Command line too long."));
            close();
            return;
        }
        line.chop(1);
        if (line.endsWith('\r')) line.chop(1);
        idle_.start(config_->settings.limits.idleTimeoutSeconds * 1000);
        if (busy_) {
            // While a transfer runs only ABOR (and QUIT) are answered at once; the rest waits.
            const auto command = parseCommandLine(line);
            const bool urgent = command && (command->verb == "ABOR" || command->verb == "QUIT");
            if (!urgent) {
                heldCommands_.enqueue(line);
                // Held lines are not run here; at kMaxHeldCommands the loop stops reading
                // altogether.
                if (heldCommands_.size() >= kMaxHeldCommands) return;
                continue;
            }
        }
        execute(line);
    }
}

const QHash<QByteArray, FtpSession::CommandRule>& FtpSession::commandTable() {
    // Each verb maps to its handler and two flags: the first requires a completed log-in, the
    // second refuses the verb in a read-only session. Verbs missing here get 500.
    static const QHash<QByteArray, CommandRule> table = {
        {"USER", {&FtpSession::cmdUser, false, false}}, {"PASS", {&FtpSession::cmdPass, false, false}},
        {"QUIT", {&FtpSession::cmdQuit, false, false}}, {"NOOP", {&FtpSession::cmdNoop, false, false}},
        {"SYST", {&FtpSession::cmdSyst, false, false}}, {"FEAT", {&FtpSession::cmdFeat, false, false}},
        {"OPTS", {&FtpSession::cmdOpts, false, false}}, {"AUTH", {&FtpSession::cmdAuth, false, false}},
        {"PBSZ", {&FtpSession::cmdPbsz, false, false}}, {"PROT", {&FtpSession::cmdProt, false, false}},
        {"TYPE", {&FtpSession::cmdType, true, false}},  {"MODE", {&FtpSession::cmdMode, true, false}},
        {"STRU", {&FtpSession::cmdStru, true, false}},  {"ALLO", {&FtpSession::cmdAllo, true, false}},
        {"PWD", {&FtpSession::cmdPwd, true, false}},    {"XPWD", {&FtpSession::cmdPwd, true, false}},
        {"CWD", {&FtpSession::cmdCwd, true, false}},    {"XCWD", {&FtpSession::cmdCwd, true, false}},
        {"CDUP", {&FtpSession::cmdCdup, true, false}},  {"XCUP", {&FtpSession::cmdCdup, true, false}},
        {"PASV", {&FtpSession::cmdPasv, true, false}},  {"EPSV", {&FtpSession::cmdEpsv, true, false}},
        {"PORT", {&FtpSession::cmdPort, true, false}},  {"EPRT", {&FtpSession::cmdEprt, true, false}},
        {"LIST", {&FtpSession::cmdList, true, false}},  {"NLST", {&FtpSession::cmdNlst, true, false}},
        {"MLSD", {&FtpSession::cmdMlsd, true, false}},  {"MLST", {&FtpSession::cmdMlst, true, false}},
        {"SIZE", {&FtpSession::cmdSize, true, false}},  {"MDTM", {&FtpSession::cmdMdtm, true, false}},
        {"REST", {&FtpSession::cmdRest, true, false}},  {"RETR", {&FtpSession::cmdRetr, true, false}},
        {"ABOR", {&FtpSession::cmdAbor, true, false}},  {"SITE", {&FtpSession::cmdSite, true, false}},
        {"STOR", {&FtpSession::cmdStor, true, true}},   {"APPE", {&FtpSession::cmdAppe, true, true}},
        {"DELE", {&FtpSession::cmdDele, true, true}},   {"MKD", {&FtpSession::cmdMkd, true, true}},
        {"XMKD", {&FtpSession::cmdMkd, true, true}},    {"RMD", {&FtpSession::cmdRmd, true, true}},
        {"XRMD", {&FtpSession::cmdRmd, true, true}},    {"RNFR", {&FtpSession::cmdRnfr, true, true}},
        {"RNTO", {&FtpSession::cmdRnto, true, true}},
    };
    return table;
}

void FtpSession::execute(const QByteArray& line) {
    const auto command = parseCommandLine(line);
    if (!command) {
        reply(500, kUnknownCommand);
        return;
    }
    const auto rule = commandTable().constFind(command->verb);
    if (rule == commandTable().constEnd()) {
        reply(500, kUnknownCommand);
        return;
    }
    if (rule->needsLogin && !loggedIn_) {
        reply(530, kLoginFirst);
        return;
    }
    if (rule->writes && readOnly_) {
        reply(550, kPermissionDenied);
        return;
    }
    // A rename is the pair RNFR, RNTO with nothing between them.
    if (command->verb != "RNTO" && command->verb != "RNFR") renameFrom_.clear();
    (this->*(rule->handler))(command->argument);
}

// --- Log-in ---------------------------------------------------------------------------------

void FtpSession::cmdUser(const QString& arg) {
    // A logged-in session cannot switch users; before log-in, a new USER replaces the pending
    // name.
    if (loggedIn_) {
        reply(530, QStringLiteral("Cannot change to another user."));
        return;
    }
    pendingUser_ = arg.trimmed();
    userGiven_ = true;
    // Anonymous names get 331 even without TLS, since they never carry the account's password.
    if (isAnonymousName(pendingUser_) && config_->settings.anonymousReadOnly) {
        reply(331, QStringLiteral("Anonymous login ok, send your e-mail address as password."));
        return;
    }
    // The account's password travels only inside TLS when the server offers TLS.
    if (config_->tls && !tlsActive_ && !isAnonymousName(pendingUser_)) {
        reply(530, QStringLiteral("Use AUTH TLS before logging in."));
        // Cleared so a following PASS gets 503 instead of being checked.
        userGiven_ = false;
        return;
    }
    reply(331, QStringLiteral("Password required for %1.").arg(printable(pendingUser_)));
}

void FtpSession::cmdPass(const QString& arg) {
    if (loggedIn_) {
        reply(230, QStringLiteral("Already logged in."));
        return;
    }
    if (!userGiven_) {
        reply(503, QStringLiteral("Login with USER first."));
        return;
    }
    // Each PASS uses up the USER before it, so a retry must send USER again.
    userGiven_ = false;
    const ServerSettings& settings = config_->settings;
    bool ok = false;
    bool anonymous = false;
    if (isAnonymousName(pendingUser_)) {
        // Any password logs an anonymous name in, but only when anonymous read-only access is
        // allowed.
        ok = anonymous = settings.anonymousReadOnly;
    } else {
        // The hash is worked out even for a wrong name, so the answer's timing tells nothing.
        const bool passwordOk = checkPassword(arg, settings.passwordHash);
        // With no account configured, userName is empty and no name matches.
        ok = passwordOk && !settings.userName.isEmpty() && pendingUser_ == settings.userName;
    }
    if (!ok) {
        // The throttle sits in the config shared by every session, so failures from one address
        // lengthen the delay across all its connections.
        const int delay = config_->throttle.failureDelayMs(peerText_);
        log(QStringLiteral("%1: failed log-in as \"%2\"").arg(peerText_, printable(pendingUser_)));
        // Set before the timer so readCommands() stops and pipelined commands cannot run before
        // the 530.
        waitingForLoginReply_ = true;
        QTimer::singleShot(delay, this, [this] {
            waitingForLoginReply_ = false;
            reply(530, kLoginIncorrect);
            // Runs the commands that arrived during the delay.
            readCommands();
        });
        return;
    }
    config_->throttle.succeeded(peerText_);
    loggedIn_ = true;
    // Anonymous sessions are read-only, which makes execute() refuse every writing verb.
    readOnly_ = anonymous;
    // Every session starts at the top of the served folder.
    cwd_ = QStringLiteral("/");
    reply(230, QStringLiteral("You have successfully connected to FTP server of Sulcara (%1)")
                   .arg(config_->systemName));
    log(QStringLiteral("%1: logged in as \"%2\"%3")
            .arg(peerText_, printable(pendingUser_), anonymous ? QStringLiteral(" (read-only)") : QString()));
    log(QStringLiteral("IdFTPServer1AfterUserLogin"));
}

void FtpSession::cmdQuit(const QString&) {
    reply(221, QStringLiteral("Goodbye."));
    close();
}

// --- Simple replies -------------------------------------------------------------------------

void FtpSession::cmdNoop(const QString&) {
    reply(200, QStringLiteral("NOOP ok."));
}

void FtpSession::cmdSyst(const QString&) {
    reply(215, QStringLiteral("UNIX Type: L8"));
}

void FtpSession::cmdFeat(const QString&) {
    QStringList lines{QStringLiteral("Features:")};
    // The TLS verbs are advertised only when the server has a certificate.
    if (config_->tls)
        lines << QStringLiteral(" AUTH TLS") << QStringLiteral(" PBSZ") << QStringLiteral(" PROT");
    lines << QStringLiteral(" EPRT") << QStringLiteral(" EPSV") << QStringLiteral(" MDTM")
          << QStringLiteral(" MLST type*;size*;modify*;perm*;") << QStringLiteral(" PASV")
          << QStringLiteral(" REST STREAM") << QStringLiteral(" SIZE") << QStringLiteral(" UTF8")
          << QStringLiteral("End");
    replyLines(211, lines);
}

void FtpSession::cmdOpts(const QString& arg) {
    const QString option = arg.trimmed().toUpper();
    if (option == QLatin1String("UTF8 ON") || option == QLatin1String("UTF8"))
        reply(200, QStringLiteral("Always in UTF8 mode."));
    else if (option.startsWith(QLatin1String("MLST")))
        reply(200, QStringLiteral("MLST OPTS type;size;modify;perm;"));
    else
        reply(501, QStringLiteral("Option not understood."));
}

void FtpSession::cmdType(const QString& arg) {
    const QString type = arg.trimmed().toUpper();
    // Files go out byte for byte in either type, as they are stored.
    if (type == QLatin1String("I") || type == QLatin1String("L 8"))
        reply(200, QStringLiteral("Type set to I."));
    else if (type == QLatin1String("A") || type == QLatin1String("A N"))
        reply(200, QStringLiteral("Type set to A."));
    else
        reply(504, QStringLiteral("Type not supported."));
}

void FtpSession::cmdMode(const QString& arg) {
    if (arg.trimmed().toUpper() == QLatin1String("S"))
        reply(200, QStringLiteral("Mode set to S."));
    else
        reply(504, QStringLiteral("Only stream mode is supported."));
}

void FtpSession::cmdStru(const QString& arg) {
    if (arg.trimmed().toUpper() == QLatin1String("F"))
        reply(200, QStringLiteral("Structure set to F."));
    else
        reply(504, QStringLiteral("Only file structure is supported."));
}

void FtpSession::cmdAllo(const QString&) {
    reply(202, QStringLiteral("No storage allocation necessary."));
}

void FtpSession::cmdSite(const QString&) {
    // Every SITE subcommand is refused.
    reply(500, kInvalidSite);
}

// --- Paths and folders ----------------------------------------------------------------------

QString FtpSession::clientPath(const QString& argument) const {
    return resolveClientPath(cwd_, argument);
}

// Resolves against cwd_, hands the resolved client path back through clean when asked, and returns
// the local path only when the jail finds it and its kind matches wantDirectory; a file asked for
// as a folder counts as missing.
std::optional<QString> FtpSession::existingPath(const QString& argument, bool wantDirectory, QString* clean) {
    const QString path = clientPath(argument);
    if (clean) *clean = path;
    const auto local = config_->jail.existing(path);
    if (!local || QFileInfo(*local).isDir() != wantDirectory) return std::nullopt;
    return local;
}

void FtpSession::cmdPwd(const QString&) {
    reply(257, quotedPath(cwd_) + QStringLiteral(" is the current directory."));
}

void FtpSession::cmdCwd(const QString& arg) {
    QString path;
    if (!existingPath(arg, true, &path)) {
        reply(550, QStringLiteral("Failed to change directory: no such folder."));
        return;
    }
    // cwd_ holds the client's path, not the local one, so later arguments resolve in the client's
    // view.
    cwd_ = path;
    log(QStringLiteral("ASender->CurrentDir = VDirectory = ") + cwd_);
    reply(250, QStringLiteral("Directory successfully changed."));
}

void FtpSession::cmdCdup(const QString&) {
    // Answers exactly as CWD .. does.
    cmdCwd(QStringLiteral(".."));
}

void FtpSession::cmdSize(const QString& arg) {
    const auto local = existingPath(arg, false);
    if (!local) {
        reply(550, QStringLiteral("Could not get file size."));
        return;
    }
    reply(213, QString::number(QFileInfo(*local).size()));
}

void FtpSession::cmdMdtm(const QString& arg) {
    const QString path = clientPath(arg);
    // Unlike SIZE, a folder is accepted as well as a file.
    const auto local = config_->jail.existing(path);
    if (!local) {
        reply(550, QStringLiteral("Could not get file modification time."));
        return;
    }
    reply(213, machineTime(QFileInfo(*local).lastModified()));
}

void FtpSession::cmdDele(const QString& arg) {
    const QString path = clientPath(arg);
    // path serves only the log line; existingPath resolves the argument again.
    const auto local = existingPath(arg, false);
    if (!local || !QFile::remove(*local)) {
        reply(550, QStringLiteral("Delete operation failed."));
        return;
    }
    log(QStringLiteral("%1: deleted %2").arg(peerText_, printable(path)));
    reply(250, QStringLiteral("Delete operation successful."));
}

void FtpSession::cmdMkd(const QString& arg) {
    const QString path = clientPath(arg);
    const auto local = config_->jail.creatable(path);
    // The root, or anything already at the path, file or folder, counts as existing.
    if (path == QLatin1String("/") || (local && QFileInfo::exists(*local))) {
        reply(550, QStringLiteral("Create directory operation failed: it exists."));
        return;
    }
    // mkpath creates missing parents too, so MKD a/b/c succeeds when a does not exist yet.
    if (!local || !QDir().mkpath(*local)) {
        log(QStringLiteral("Error: Unable to create directory"));
        reply(550, QStringLiteral("Create directory operation failed."));
        return;
    }
    log(QStringLiteral("%1: created folder %2").arg(peerText_, printable(path)));
    reply(257, quotedPath(path) + QStringLiteral(" created."));
}

void FtpSession::cmdRmd(const QString& arg) {
    QString path;
    const auto local = existingPath(arg, true, &path);
    // Only an empty folder goes; the served folder itself never does.
    if (!local || path == QLatin1String("/") || !QDir().rmdir(*local)) {
        reply(550, QStringLiteral("Remove directory operation failed."));
        return;
    }
    log(QStringLiteral("%1: removed folder %2").arg(peerText_, printable(path)));
    reply(250, QStringLiteral("Remove directory operation successful."));
}

void FtpSession::cmdRnfr(const QString& arg) {
    const QString path = clientPath(arg);
    // Forgotten first, so a failed RNFR leaves no source for a following RNTO.
    renameFrom_.clear();
    if (path == QLatin1String("/") || !config_->jail.existing(path)) {
        reply(550, QStringLiteral("RNFR command failed."));
        return;
    }
    renameFrom_ = path;
    reply(350, QStringLiteral("Ready for RNTO."));
}

void FtpSession::cmdRnto(const QString& arg) {
    const QString from = renameFrom_;
    // The source is used once: a failed RNTO needs a new RNFR.
    renameFrom_.clear();
    if (from.isEmpty()) {
        reply(503, QStringLiteral("RNFR required first."));
        return;
    }
    const QString to = clientPath(arg);
    const auto fromLocal = config_->jail.existing(from);
    const auto toLocal = config_->jail.creatable(to);
    // The root can be neither source nor target; std::rename on POSIX replaces an existing file at
    // the target.
    if (!fromLocal || !toLocal || to == QLatin1String("/") ||
        std::rename(QFile::encodeName(*fromLocal).constData(), QFile::encodeName(*toLocal).constData()) !=
            0) {
        reply(550, QStringLiteral("Rename failed."));
        return;
    }
    log(QStringLiteral("%1: renamed %2 to %3").arg(peerText_, printable(from), printable(to)));
    reply(250, QStringLiteral("Rename successful."));
}

// --- Data connections -----------------------------------------------------------------------

void FtpSession::passive(bool extended) {
    // Any earlier channel, passive or active, is dropped; each PASV or EPSV replaces it.
    delete channel_;
    channel_ = new DataChannel(peer_, config_->dataTls, this);
    connect(channel_, &DataChannel::refusedStranger, this, [this](const QString& address) {
        log(QStringLiteral("%1: refused a data connection from %2").arg(peerText_, address));
    });
    QString reason;
    const QHostAddress local = control_->localAddress();
    bool isV4 = false;
    local.toIPv4Address(&isV4);
    // A 227 reply carries only an IPv4 address, so an IPv6 control connection is told to use EPSV.
    if (!extended && !isV4) {
        delete channel_;
        channel_ = nullptr;
        reply(522, QStringLiteral("Use EPSV on this connection."));
        return;
    }
    if (!channel_->listen(local, &reason)) {
        delete channel_;
        channel_ = nullptr;
        log(QStringLiteral("%1: no passive port: %2").arg(peerText_, reason));
        reply(425, QStringLiteral("Cannot open a passive port."));
        return;
    }
    // EPSV gives only the port; the client reuses the control connection's address.
    if (extended)
        reply(229, QStringLiteral("Entering Extended Passive Mode (|||%1|)").arg(channel_->passivePort()));
    else
        reply(227, passiveReplyText(local, channel_->passivePort()));
}

void FtpSession::cmdPasv(const QString&) {
    passive(false);
}

void FtpSession::cmdEpsv(const QString& arg) {
    if (arg.trimmed().toUpper() == QLatin1String("ALL")) {
        // EPSV ALL is answered 200 and changes no state here.
        reply(200, QStringLiteral("EPSV ALL ok."));
        return;
    }
    passive(true);
}

// Makes an active-mode channel aimed at the client: only the port is stored, the address being the
// control connection's peer given to the channel.
void FtpSession::activeTarget(const std::optional<HostPort>& target, const char* verb) {
    if (!target) {
        reply(501, QStringLiteral("Illegal %1 command.").arg(QLatin1String(verb)));
        return;
    }
    // Data goes only to the client itself, never to a third machine, and never to a port that
    // only a system service could listen on.
    if (!sameHost(target->address, peer_) || target->port < 1024) {
        // E.g. PORT naming another host, or port 21 on the client itself, is logged and answered
        // 501.
        log(QStringLiteral("%1: refused %2 to %3 port %4")
                .arg(peerText_, QLatin1String(verb), target->address.toString())
                .arg(target->port));
        reply(501, QStringLiteral("Illegal %1 command: data goes only to your own address.")
                       .arg(QLatin1String(verb)));
        return;
    }
    delete channel_;
    channel_ = new DataChannel(peer_, config_->dataTls, this);
    channel_->setActiveTarget(target->port);
    reply(200, QStringLiteral("%1 command successful.").arg(QLatin1String(verb)));
}

void FtpSession::cmdPort(const QString& arg) {
    activeTarget(parsePortArgument(arg), "PORT");
}

void FtpSession::cmdEprt(const QString& arg) {
    activeTarget(parseEprtArgument(arg), "EPRT");
}

void FtpSession::cmdAuth(const QString& arg) {
    const QString mechanism = arg.trimmed().toUpper();
    // control_ is a QSslSocket only when TLS is configured; the cast also gives the object the
    // upgrade below needs.
    auto* ssl = qobject_cast<QSslSocket*>(control_);
    if (!config_->tls || !ssl) {
        reply(502, QStringLiteral("TLS is not configured on this server."));
        return;
    }
    if (mechanism != QLatin1String("TLS") && mechanism != QLatin1String("SSL") &&
        mechanism != QLatin1String("TLS-C")) {
        reply(504, QStringLiteral("Unknown AUTH type."));
        return;
    }
    if (tlsActive_) {
        reply(503, QStringLiteral("Already using TLS."));
        return;
    }
    // The 234 must reach the client in the clear, before encryption starts.
    reply(234, QStringLiteral("AUTH TLS successful."));
    // Anything sent in the clear after AUTH was not protected and is not obeyed.
    control_->readAll();
    tlsActive_ = true;
    ssl->setSslConfiguration(*config_->tls);
    // Any reported TLS error ends the session.
    connect(ssl, &QSslSocket::sslErrors, this, [this](const QList<QSslError>&) {
        log(QStringLiteral("%1: TLS handshake failed").arg(peerText_));
        close();
    });
    ssl->startServerEncryption();
}

void FtpSession::cmdPbsz(const QString&) {
    if (!tlsActive_) {
        reply(503, QStringLiteral("PBSZ needs AUTH TLS first."));
        return;
    }
    // PBSZ=0 is returned whatever size was asked for.
    reply(200, QStringLiteral("PBSZ=0"));
}

void FtpSession::cmdProt(const QString& arg) {
    if (!tlsActive_) {
        reply(503, QStringLiteral("PROT needs AUTH TLS first."));
        return;
    }
    const QString level = arg.trimmed().toUpper();
    if (level == QLatin1String("P") || level == QLatin1String("C")) {
        // The level applies to every later data connection; runTransfer() passes it to
        // DataChannel::open.
        protectData_ = level == QLatin1String("P");
        reply(200, QStringLiteral("Protection level set to %1.").arg(level));
    } else {
        reply(536, QStringLiteral("Only C and P are supported."));
    }
}

// --- Transfers ------------------------------------------------------------------------------

bool FtpSession::prepareTransfer() {
    if (!channel_) {
        reply(425, QStringLiteral("Use PORT, EPRT, PASV or EPSV first."));
        return false;
    }
    return true;
}

void FtpSession::runTransfer(std::function<Transfer*(DataLink*)> makeTransfer, const QString& doneLog) {
    // Captured so the handlers act on this channel even after channel_ changes; they clear
    // channel_ only if it still points here.
    DataChannel* channel = channel_;
    // The 150 goes out before the data connection opens, and every end of the transfer replies
    // once more.
    reply(150, QStringLiteral("Opening data connection."));
    connect(channel, &DataChannel::failed, this, [this, channel](const QString& reason) {
        log(QStringLiteral("%1: data connection failed: %2").arg(peerText_, printable(reason)));
        reply(425, QStringLiteral("Can't open data connection."));
        if (channel_ == channel) channel_ = nullptr;
        // deleteLater, because this runs inside the channel's own signal.
        channel->deleteLater();
        transferEnded();
    });
    connect(channel, &DataChannel::opened, this, [this, channel, makeTransfer, doneLog] {
        Transfer* transfer = makeTransfer(channel->link());
        // Parented to the channel, so deleting the channel also deletes the transfer.
        transfer->setParent(channel);
        transfer_ = transfer;
        connect(transfer, &Transfer::progressed, this,
                [this] { idle_.start(config_->settings.limits.idleTimeoutSeconds * 1000); });
        connect(transfer, &Transfer::finished, this,
                [this, channel, doneLog](Transfer::Outcome outcome, const QString& reason) {
                    if (outcome == Transfer::Outcome::Complete) {
                        if (!doneLog.isEmpty()) log(doneLog);
                        reply(226, QStringLiteral("Transfer complete."));
                    } else if (outcome == Transfer::Outcome::LocalError) {
                        log(QStringLiteral("%1: transfer failed: %2").arg(peerText_, printable(reason)));
                        reply(451, QStringLiteral("Requested action aborted: local error in processing."));
                    } else {
                        log(QStringLiteral("%1: transfer broken off: %2").arg(peerText_, printable(reason)));
                        reply(426, QStringLiteral("Connection closed; transfer aborted."));
                    }
                    if (channel_ == channel) channel_ = nullptr;
                    channel->deleteLater();
                    transferEnded();
                });
        transfer->start();
    });
    // Holding commands starts now: the transfer owns the session until it ends.
    busy_ = true;
    // The configured seconds become milliseconds for the channel's wait for a data connection.
    channel->open(protectData_, config_->settings.limits.dataConnectTimeoutSeconds * 1000);
}

// Runs held commands in arrival order until one starts another transfer, the session closes or a
// log-in answer is delayed, then reads what the socket still holds. A REST offset lasts for one
// transfer only.
void FtpSession::transferEnded() {
    transfer_ = nullptr;
    busy_ = false;
    restOffset_ = 0;
    while (!heldCommands_.isEmpty() && !busy_ && !closing_ && !waitingForLoginReply_)
        execute(heldCommands_.dequeue());
    readCommands();
}

// Deleting the channel also deletes the transfer parented to it; held commands are dropped, not
// run.
void FtpSession::abortTransfer() {
    if (transfer_) transfer_->abort();
    transfer_ = nullptr;
    busy_ = false;
    restOffset_ = 0;
    delete channel_;
    channel_ = nullptr;
    heldCommands_.clear();
}

void FtpSession::cmdAbor(const QString&) {
    // With no transfer running, ABOR only drops a prepared channel and succeeds.
    if (!busy_) {
        if (channel_) {
            delete channel_;
            channel_ = nullptr;
        }
        reply(226, QStringLiteral("ABOR command successful."));
        return;
    }
    abortTransfer();
    // A running transfer gets two replies: 426 for the transfer, then 226 for ABOR.
    reply(426, QStringLiteral("Connection closed; transfer aborted."));
    reply(226, QStringLiteral("ABOR command successful."));
}

void FtpSession::cmdRest(const QString& arg) {
    bool ok = false;
    // E.g. "REST 1000" stores 1000, while "REST -5" or "REST x" gets 501 and keeps the old offset.
    const qint64 offset = arg.trimmed().toLongLong(&ok);
    if (!ok || offset < 0) {
        reply(501, QStringLiteral("REST needs a byte offset."));
        return;
    }
    restOffset_ = offset;
    reply(350, QStringLiteral("Restarting at %1. Send RETR to continue.").arg(offset));
}

void FtpSession::cmdRetr(const QString& arg) {
    const auto local = existingPath(arg, false);
    if (!local) {
        reply(550, QStringLiteral("Failed to open file: no such file."));
        return;
    }
    auto file = std::make_unique<QFile>(*local);
    // The offset is applied now, before the data channel opens.
    if (!file->open(QIODevice::ReadOnly) || (restOffset_ > 0 && !file->seek(restOffset_))) {
        reply(550, QStringLiteral("Failed to open file."));
        return;
    }
    if (!prepareTransfer()) return;
    // std::function needs a copyable lambda, so the file sits in a shared holder; the transfer
    // moves it out once, when the channel opens.
    auto held = std::make_shared<std::unique_ptr<QIODevice>>(std::move(file));
    runTransfer([this, held](DataLink* link) { return Transfer::sending(link, std::move(*held), this); },
                QString());
}

void FtpSession::storeFile(const QString& arg, bool append) {
    const QString path = clientPath(arg);
    const auto local = config_->jail.creatable(path);
    if (!local || path == QLatin1String("/") || QFileInfo(*local).isDir()) {
        reply(553, QStringLiteral("Could not create file."));
        return;
    }
    // A REST offset works here only with APPE; STOR after REST is refused and the offset cleared.
    if (restOffset_ > 0 && !append) {
        restOffset_ = 0;
        reply(554, QStringLiteral("Restarting an upload is not supported; use APPE."));
        return;
    }
    std::unique_ptr<QFileDevice> sink;
    if (append) {
        sink = std::make_unique<QFile>(*local);
        if (!sink->open(QIODevice::WriteOnly | QIODevice::Append)) sink.reset();
    } else {
        // STOR goes through QSaveFile, which replaces the target only when committed, so an
        // unfinished upload leaves the old file; APPE writes into the file itself.
        auto saveFile = std::make_unique<QSaveFile>(*local);
        if (saveFile->open(QIODevice::WriteOnly)) sink = std::move(saveFile);
    }
    if (!sink) {
        reply(553, QStringLiteral("Could not create file."));
        return;
    }
    if (!prepareTransfer()) return;
    auto held = std::make_shared<std::unique_ptr<QFileDevice>>(std::move(sink));
    // Built now while path and append are known, and logged only after a complete transfer.
    const QString done =
        QStringLiteral("%1: %2 %3")
            .arg(peerText_, append ? QStringLiteral("appended to") : QStringLiteral("stored"),
                 printable(path));
    runTransfer([this, held](DataLink* link) { return Transfer::receiving(link, std::move(*held), this); },
                done);
}

void FtpSession::cmdStor(const QString& arg) {
    storeFile(arg, false);
}

void FtpSession::cmdAppe(const QString& arg) {
    storeFile(arg, true);
}

// --- Listings -------------------------------------------------------------------------------

void FtpSession::sendListing(const QString& arg, ListForm form) {
    // MLSD arguments are taken whole, since fact listings take no ls options.
    const QString path = clientPath(form == ListForm::Facts ? arg : withoutListOptions(arg));
    const auto local = config_->jail.existing(path);
    if (!local) {
        reply(550, kNoSuchFile);
        return;
    }
    if (form == ListForm::Facts && !QFileInfo(*local).isDir()) {
        reply(501, QStringLiteral("MLSD needs a folder."));
        return;
    }
    if (!prepareTransfer()) return;
    log(QStringLiteral("IdFTPServer1ListDirectory"));
    // One timestamp for the whole listing, so every line is formatted against the same moment.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QByteArray text;
    // The listing is built in memory before the data connection opens and is then sent from a
    // QBuffer like a file.
    for (const QFileInfo& entry : listedEntries(config_->jail, *local)) {
        const QString name = entry.fileName();
        switch (form) {
        case ListForm::Long:
            text += unixListLine(entry, name, now).toUtf8();
            break;
        case ListForm::Names:
            text += name.toUtf8();
            break;
        case ListForm::Facts:
            text += machineFacts(entry, name, !readOnly_).toUtf8();
            break;
        }
        // Every entry ends with CR LF, the last included.
        text += "\r\n";
        log(QStringLiteral("inside IdFTPServer1ListDirectory"));
    }
    runTransfer(
        [this, text](DataLink* link) {
            auto buffer = std::make_unique<QBuffer>();
            buffer->setData(text);
            buffer->open(QIODevice::ReadOnly);
            return Transfer::sending(link, std::move(buffer), this);
        },
        QString());
}

void FtpSession::cmdList(const QString& arg) {
    sendListing(arg, ListForm::Long);
}

void FtpSession::cmdNlst(const QString& arg) {
    sendListing(arg, ListForm::Names);
}

void FtpSession::cmdMlsd(const QString& arg) {
    sendListing(arg, ListForm::Facts);
}

void FtpSession::cmdMlst(const QString& arg) {
    // Answers on the control connection without a data channel: the facts line, indented by one
    // space, sits between the Listing and End lines.
    const QString path = clientPath(arg);
    const auto local = config_->jail.existing(path);
    if (!local) {
        reply(550, kNoSuchFile);
        return;
    }
    replyLines(250,
               {QStringLiteral("Listing ") + path,
                QLatin1Char(' ') + machineFacts(QFileInfo(*local), path, !readOnly_), QStringLiteral("End")});
}

} // namespace sulcara::ftp
