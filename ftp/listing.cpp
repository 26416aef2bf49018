/*
 * Builds listing text for clients: Unix-style lines with permission strings, machine facts with
 * UTC timestamps, and the set of entries a listing covers. listedEntries picks the entries;
 * unixListLine or machineFacts can then format each entry it returns.
 */
#include "listing.h"

#include "path_jail.h"

#include <QDir>
#include <QLocale>
#include <QTimeZone>

namespace sulcara::ftp {
namespace {

// Ten characters: "d" or "-", then rwx triplets for owner, group and others, where bit i takes
// letters[i % 3]. For example, owner read and write plus others read gives "-rw----r--".
QString permissionText(const QFileInfo& info) {
    QString text = info.isDir() ? QStringLiteral("d") : QStringLiteral("-");
    const QFileDevice::Permissions p = info.permissions();
    const QFileDevice::Permission bits[9] = {
        QFileDevice::ReadOwner, QFileDevice::WriteOwner, QFileDevice::ExeOwner,
        QFileDevice::ReadGroup, QFileDevice::WriteGroup, QFileDevice::ExeGroup,
        QFileDevice::ReadOther, QFileDevice::WriteOther, QFileDevice::ExeOther};
    const char letters[] = "rwx";
    for (int i = 0; i < 9; ++i)
        text += (p & bits[i]) ? QLatin1Char(letters[i % 3]) : QLatin1Char('-');
    return text;
}

bool breaksALine(const QString& name) {
    return name.contains(QLatin1Char('\n')) || name.contains(QLatin1Char('\r'));
}

} // namespace

QString unixListLine(const QFileInfo& info, const QString& name, const QDateTime& now) {
    const QDateTime modified = info.lastModified().toUTC();
    const QLocale c = QLocale::c();
    // Recent means modified less than 180 days before now and at most an hour after it. Older
    // files, and files dated further ahead, show the year instead of the time.
    const bool recent =
        modified.secsTo(now.toUTC()) < 180LL * 24 * 3600 && modified <= now.toUTC().addSecs(3600);
    const QString when = recent ? c.toString(modified, QStringLiteral("MMM dd hh:mm"))
                                : c.toString(modified, QStringLiteral("MMM dd  yyyy"));
    // Folders report a fixed 4096 bytes. The size is right-aligned in a 12-character field.
    const qint64 size = info.isDir() ? 4096 : info.size();
    return QStringLiteral("%1 1 ftp ftp %2 %3 %4").arg(permissionText(info)).arg(size, 12).arg(when, name);
}

QString machineTime(const QDateTime& time) {
    return time.toUTC().toString(QStringLiteral("yyyyMMddHHmmss"));
}

QString machineFacts(const QFileInfo& info, const QString& name, bool writable) {
    // Folders get no size fact, and the writable flag chooses which perm letters follow.
    QString facts =
        info.isDir() ? QStringLiteral("type=dir;") : QStringLiteral("type=file;size=%1;").arg(info.size());
    facts += QStringLiteral("modify=%1;").arg(machineTime(info.lastModified()));
    if (info.isDir())
        facts += writable ? QStringLiteral("perm=elcmpf;") : QStringLiteral("perm=el;");
    else
        facts += writable ? QStringLiteral("perm=radfw;") : QStringLiteral("perm=r;");
    return facts + QLatin1Char(' ') + name;
}

QList<QFileInfo> listedEntries(const PathJail& jail, const QString& localPath) {
    const QFileInfo target(localPath);
    QList<QFileInfo> entries;
    // A path that is not a folder lists as itself. It lists as nothing when it does not exist or
    // when its name holds a line break.
    if (!target.isDir()) {
        if (target.exists() && !breaksALine(target.fileName())) entries.append(target);
        return entries;
    }
    const QDir dir(localPath);
    const QFileInfoList found =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : found) {
        if (breaksALine(entry.fileName())) continue;
        // A link is kept only when its resolved path lies inside the jail.
        if (entry.isSymLink()) {
            if (!jail.contains(entry.canonicalFilePath())) continue;
        }
        entries.append(entry);
    }
    return entries;
}

} // namespace sulcara::ftp
