/*
 * Turns the tool's arguments into ServerSettings and reads the account's password file into a
 * stored hash. parseFtpdOptions walks the argument list once, filling options->settings in place,
 * and then checks the combinations that need the whole list. main calls it first and calls
 * readPasswordFile only afterwards, when a password file was named. Both report failure as false
 * with a one-line reason in *error, and they may leave *options partly filled.
 */
#include "ftpd_options.h"

#include "password_hash.h"

#include <QFile>

namespace sulcara::ftp {

const char kFtpdUsage[] =
    "usage: sulcara-ftpd --root DIR [--listen ADDR] [--port N] [--user NAME --password-file FILE]\n"
    "                    [--anonymous-read-only] [--cert FILE --key FILE] [--max-clients N]\n"
    "                    [--max-per-address N] [--idle-timeout SECONDS] [--data-timeout SECONDS]\n"
    "       sulcara-ftpd --hash-password   (reads a password on stdin, prints its stored form)\n";

namespace {

// Accepts any whole number from 0 to maximum, so "0" passes here; callers that need at least 1
// check for zero themselves. On failure *value is left as it was.
bool positiveNumber(const QString& text, int maximum, int* value) {
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < 0 || n > maximum) return false;
    *value = n;
    return true;
}

} // namespace

bool parseFtpdOptions(const QStringList& arguments, FtpdOptions* options, QString* error) {
    ServerSettings& settings = options->settings;
    bool rootGiven = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& flag = arguments[i];
        // Help ends parsing at once, so later arguments are neither read nor checked, even invalid
        // ones.
        if (flag == QLatin1String("--help") || flag == QLatin1String("-h")) {
            options->help = true;
            return true;
        }
        if (flag == QLatin1String("--hash-password")) {
            options->hashPassword = true;
            continue;
        }
        if (flag == QLatin1String("--anonymous-read-only")) {
            settings.anonymousReadOnly = true;
            continue;
        }
        // The three flags above take no value; every other argument takes the one after it. So a
        // flag in last place fails here with "needs a value", even one that is unknown.
        if (i + 1 >= arguments.size()) {
            *error = QStringLiteral("%1 needs a value").arg(flag);
            return false;
        }
        const QString value = arguments[++i];
        int number = 0;
        if (flag == QLatin1String("--root")) {
            settings.rootFolder = value;
            rootGiven = true;
        } else if (flag == QLatin1String("--listen")) {
            settings.listenAddress = value;
        } else if (flag == QLatin1String("--port")) {
            // Port 0 is allowed, for example "--port 0", while "--port 70000" or "--port x" is
            // refused.
            if (!positiveNumber(value, 65535, &number)) {
                *error = QStringLiteral("--port needs a number from 0 to 65535");
                return false;
            }
            settings.port = quint16(number);
        } else if (flag == QLatin1String("--user")) {
            settings.userName = value;
        } else if (flag == QLatin1String("--password-file")) {
            options->passwordFile = value;
        } else if (flag == QLatin1String("--cert")) {
            settings.certificateFile = value;
        } else if (flag == QLatin1String("--key")) {
            settings.keyFile = value;
        } else if (flag == QLatin1String("--max-clients") || flag == QLatin1String("--max-per-address") ||
                   flag == QLatin1String("--idle-timeout") || flag == QLatin1String("--data-timeout")) {
            // Zero is refused here although positiveNumber lets it through: for example
            // "--max-clients 0" fails and "--max-clients 5" sets maxConnections to 5.
            if (!positiveNumber(value, 100000, &number) || number == 0) {
                *error = QStringLiteral("%1 needs a positive number").arg(flag);
                return false;
            }
            if (flag == QLatin1String("--max-clients"))
                settings.limits.maxConnections = number;
            else if (flag == QLatin1String("--max-per-address"))
                settings.limits.maxConnectionsPerAddress = number;
            else if (flag == QLatin1String("--idle-timeout"))
                settings.limits.idleTimeoutSeconds = number;
            else
                settings.limits.dataConnectTimeoutSeconds = number;
        } else {
            *error = QStringLiteral("unknown option %1").arg(flag);
            return false;
        }
    }
    // Hashing a password needs no folder or account, so the checks that follow apply only when the
    // server is to run.
    if (options->hashPassword) return true;
    if (!rootGiven) {
        *error = QStringLiteral("--root is required");
        return false;
    }
    // Both or neither: a name without a password file, or a file without a name, is an error.
    if (settings.userName.isEmpty() != options->passwordFile.isEmpty()) {
        *error = QStringLiteral("--user and --password-file go together");
        return false;
    }
    return true;
}

bool readPasswordFile(const QString& path, QString* passwordHash, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the password file %1: %2").arg(path, file.errorString());
        return false;
    }
    // Only the first line is read, and its length is bounded; anything after it in the file is
    // ignored.
    const QByteArray firstLine = file.readLine(4096);
    QString text = QString::fromUtf8(firstLine);
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    if (text.isEmpty()) {
        *error = QStringLiteral("the password file %1 is empty").arg(path);
        return false;
    }
    *passwordHash = isPasswordHash(text) ? text.trimmed() : makePasswordHash(text);
    if (passwordHash->isEmpty()) {
        *error = QStringLiteral("cannot hash the password: no random numbers from the system");
        return false;
    }
    return true;
}

} // namespace sulcara::ftp
