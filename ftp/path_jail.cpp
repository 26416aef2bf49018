#include "path_jail.h"

#include <QFileInfo>
#include <QList>
#include <QStringList>

namespace sulcara::ftp {

QString resolveClientPath(const QString& current, const QString& argument) {
    QStringList parts;
    if (!argument.startsWith(QLatin1Char('/'))) parts = current.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : argument.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) continue;
        if (part == QLatin1String("..")) {
            if (!parts.isEmpty()) parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    // A current folder handed in by the caller is clean already, but a dot part in it must not
    // survive either.
    parts.removeAll(QStringLiteral("."));
    parts.removeAll(QStringLiteral(".."));
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

PathJail::PathJail(const QString& root) : root_(QFileInfo(root).canonicalFilePath()) {}

QString PathJail::localPath(const QString& clientPath) const {
    return clientPath == QLatin1String("/") ? root_ : root_ + clientPath;
}

bool PathJail::contains(const QString& canonicalPath) const {
    if (root_.isEmpty() || canonicalPath.isEmpty()) return false;
    if (canonicalPath == root_) return true;
    const QString prefix = root_.endsWith(QLatin1Char('/')) ? root_ : root_ + QLatin1Char('/');
    return canonicalPath.startsWith(prefix);
}

std::optional<QString> PathJail::existing(const QString& clientPath) const {
    const QString local = localPath(clientPath);
    // canonicalFilePath() is empty for a missing file and for a link that leads nowhere.
    if (!contains(QFileInfo(local).canonicalFilePath())) return std::nullopt;
    return local;
}

std::optional<QString> PathJail::creatable(const QString& clientPath) const {
    QString way = clientPath;
    while (true) {
        const QFileInfo info(localPath(way));
        // A dangling link is not a free name: whatever is made there would land where it points.
        if (info.exists() || info.isSymLink()) {
            if (!contains(info.canonicalFilePath())) return std::nullopt;
            return localPath(clientPath);
        }
        if (way == QLatin1String("/")) return std::nullopt;
        way = way.left(way.lastIndexOf(QLatin1Char('/')));
        if (way.isEmpty()) way = QStringLiteral("/");
    }
}

} // namespace sulcara::ftp
