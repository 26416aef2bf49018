// Where a client's path leads on this machine.  A client sees one tree whose top "/" is the
// served folder; every path it gives, absolute or relative to its current folder, is first made
// into a clean path of that tree (".." stops at the top), and only then mapped onto the disk.  A
// path that a symbolic link would take out of the served folder is refused.
#pragma once

#include <QString>

#include <optional>

namespace sulcara::ftp {

// The client's path `argument` seen from its current folder `current` (itself a clean path):
// "/" or "/a/b", with no ".", "..", empty or trailing parts.  Pure text: the disk is not looked at.
QString resolveClientPath(const QString& current, const QString& argument);

class PathJail {
  public:
    // `root` must exist; it is taken in its canonical form (links resolved).
    explicit PathJail(const QString& root);

    const QString& root() const { return root_; }
    // The local path of a clean client path, without any check.
    QString localPath(const QString& clientPath) const;

    // The local path of something that exists and lies inside the served folder once every link
    // on the way is followed.  Empty when it does not exist or leads outside.
    std::optional<QString> existing(const QString& clientPath) const;
    // The local path at which something new may be made: the nearest part of the way that exists
    // lies inside the served folder.  Empty when it does not.
    std::optional<QString> creatable(const QString& clientPath) const;

    // Whether a canonical path is the served folder or lies below it.
    bool contains(const QString& canonicalPath) const;

  private:
    QString root_;
};

} // namespace sulcara::ftp
