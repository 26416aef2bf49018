// Directory listings in the forms clients parse: Unix "ls -l" lines (LIST), bare names (NLST) and
// machine facts (MLSD, MLST).  Entries that lead out of the served folder are left out.
#pragma once

#include <QDateTime>
#include <QFileInfo>
#include <QList>
#include <QString>

namespace sulcara::ftp {

class PathJail;

// One line of a Unix-style listing, without its line end: type and permissions, links, owner,
// group, size, date ("Mon dd hh:mm" within half a year of `now`, else "Mon dd  yyyy"), name.
QString unixListLine(const QFileInfo& info, const QString& name, const QDateTime& now);
// Machine facts followed by a space and the name: "type=file;size=3;modify=20240101120000;perm=r; a".
QString machineFacts(const QFileInfo& info, const QString& name, bool writable);
// "YYYYMMDDHHMMSS" in UTC, as MDTM and the modify fact give it.
QString machineTime(const QDateTime& time);

// The entries of a listed folder (or the one file a listing names): never "." or "..", never an
// entry whose name would break a line, never a link that leads outside the served folder.
QList<QFileInfo> listedEntries(const PathJail& jail, const QString& localPath);

} // namespace sulcara::ftp
