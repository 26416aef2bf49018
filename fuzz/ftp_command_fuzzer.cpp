// Fuzzes what the FTP server makes of a client's bytes before it touches anything: the input is a
// session's worth of command lines.  Each line is parsed; its argument is read as PORT and EPRT
// arguments and resolved as a path from the session's current folder, which CWD lines move.  A
// resolved path must be clean and stay in the tree, and whatever the jail lets through must lie
// inside the served folder once every link is followed.
#include "command_parser.h"
#include "path_jail.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

struct Tree {
    QTemporaryDir top;
    QString root;
    std::unique_ptr<sulcara::ftp::PathJail> jail;

    Tree() {
        root = top.path() + QStringLiteral("/root");
        QDir().mkpath(root + QStringLiteral("/a/b"));
        QDir().mkpath(top.path() + QStringLiteral("/outside"));
        QFile file(root + QStringLiteral("/a/file"));
        if (file.open(QIODevice::WriteOnly)) file.write("x");
        QFile::link(top.path() + QStringLiteral("/outside"), root + QStringLiteral("/out"));
        QFile::link(root + QStringLiteral("/a"), root + QStringLiteral("/a/b/up"));
        jail = std::make_unique<sulcara::ftp::PathJail>(root);
    }
};

Tree& tree() {
    static Tree instance;
    return instance;
}

void checkClean(const QString& path) {
    if (!path.startsWith(QLatin1Char('/'))) std::abort();
    if (path.size() > 1 && path.endsWith(QLatin1Char('/'))) std::abort();
    for (const QString& part : path.mid(1).split(QLatin1Char('/'))) {
        if (path.size() > 1 && part.isEmpty()) std::abort();
        if (part == QLatin1String(".") || part == QLatin1String("..")) std::abort();
    }
}

void checkInside(const std::optional<QString>& local, bool mustExist) {
    if (!local) return;
    const Tree& t = tree();
    if (!local->startsWith(t.jail->root())) std::abort();
    if (mustExist && !t.jail->contains(QFileInfo(*local).canonicalFilePath())) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sulcara::ftp;
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    QString cwd = QStringLiteral("/");
    for (const QByteArray& line : input.split('\n')) {
        const auto command = parseCommandLine(line.endsWith('\r') ? line.chopped(1) : line);
        if (!command) continue;
        if (command->verb.isEmpty() || command->verb.size() > 4) std::abort();
        if (const auto port = parsePortArgument(command->argument))
            passiveReplyText(port->address, port->port);
        if (const auto eprt = parseEprtArgument(command->argument)) sameHost(eprt->address, eprt->address);
        quotedPath(command->argument);

        const QString path = resolveClientPath(cwd, command->argument);
        checkClean(path);
        const PathJail& jail = *tree().jail;
        checkInside(jail.existing(path), true);
        checkInside(jail.creatable(path), false);
        if (command->verb == "CWD") {
            const auto local = jail.existing(path);
            if (local && QFileInfo(*local).isDir()) cwd = path;
        }
    }
    return 0;
}
