// What the picker needs of the file system, without any widget: reading one folder with its
// failure, matching file names against the caller's masks, and the directory part of a path.
#pragma once

#include <QString>
#include <QStringList>

namespace picker {

// The entries of one folder as full paths, in the order the file system hands them out.  Links
// count as what they point to; entries that are neither a folder nor a regular file (devices,
// pipes, sockets, dangling links) are left out.
struct FolderEntries {
    QStringList folders;
    QStringList files;
};

// False with the system's reason ("Permission denied") when the folder cannot be read through.
bool readFolder(const QString& path, FolderEntries* entries, QString* reason);

// The masks of a ";"-separated list, blanks around each one removed, empty ones dropped.
QStringList splitMasks(const QString& masks);

// "*" stands for any run of characters, "?" for exactly one; letters match without regard to case
// so that scan.WSQ is found by "*.wsq".
bool matchesMask(const QString& fileName, const QString& mask);

// The paths among `paths` whose file name matches at least one of the masks, order kept.
QStringList keepMatching(const QStringList& paths, const QStringList& masks);

// The folder part of a path without its trailing separator ("/a/b" -> "/a", "/a" -> "/",
// "name" -> ""); a path ending in a separator gives itself without that separator.
QString folderOf(const QString& path);

// The folder part of a path with its trailing separator ("/a/b.wsq" -> "/a/", "/b" -> "/").
QString folderWithSeparatorOf(const QString& path);

} // namespace picker
