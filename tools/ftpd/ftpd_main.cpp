// sulcara-ftpd: serves one folder over FTP until SIGTERM or SIGINT.  Once listening it prints
// "listening on ADDR:PORT" and then one line per event on stdout.
#include "ftpd_options.h"
#include "password_hash.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include <sys/socket.h>
#include <unistd.h>

using namespace sulcara::ftp;

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

void printLine(const QString& line) {
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void printError(const QString& line) {
    std::fprintf(stderr, "sulcara-ftpd: %s\n", line.toLocal8Bit().constData());
}

int hashPassword() {
    std::string password;
    if (!std::getline(std::cin, password) || password.empty()) {
        printError(QStringLiteral("no password on standard input"));
        return 1;
    }
    const QString hash = makePasswordHash(QString::fromStdString(password));
    if (hash.isEmpty()) {
        printError(QStringLiteral("cannot hash the password"));
        return 1;
    }
    printLine(hash);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    FtpdOptions options;
    QString error;
    if (!parseFtpdOptions(app.arguments().mid(1), &options, &error)) {
        printError(error);
        std::fputs(kFtpdUsage, stderr);
        return 2;
    }
    if (options.help) {
        std::fputs(kFtpdUsage, stdout);
        return 0;
    }
    if (options.hashPassword) return hashPassword();
    if (!options.passwordFile.isEmpty() &&
        !readPasswordFile(options.passwordFile, &options.settings.passwordHash, &error)) {
        printError(error);
        return 1;
    }

    // Signals only write a byte; the event loop stops the server cleanly.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        printError(QStringLiteral("cannot set up signal handling"));
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    // Past a file size limit a write fails and the upload is refused; the server goes on.
    std::signal(SIGXFSZ, SIG_IGN);

    FtpServer server;
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &byte, 1);
        server.stop();
        app.quit();
    });

    // The line that says where comes first; what start() logged follows it.
    QStringList early;
    const auto holdEarly =
        QObject::connect(&server, &FtpServer::logLine, &app, [&](const QString& line) { early << line; });
    error = server.start(options.settings);
    QObject::disconnect(holdEarly);
    if (!error.isEmpty()) {
        printError(error);
        return 1;
    }
    const QHostAddress address = server.serverAddress();
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
                             : address.toString();
    printLine(QStringLiteral("listening on %1:%2").arg(host).arg(server.serverPort()));
    for (const QString& line : early)
        printLine(line);
    QObject::connect(&server, &FtpServer::logLine, &app, printLine);
    return app.exec();
}
