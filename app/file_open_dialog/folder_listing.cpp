/*
 * Reads one folder through std::filesystem, filters file names by ";"-separated wildcard masks and
 * cuts paths at their last "/". Qt strings cross into std::filesystem and back through QFile's
 * file-name encoding, so the bytes used for a path match what Qt would use. readFolder fills a
 * local FolderEntries and hands it over only on success. splitMasks turns the caller's mask text
 * into the list that keepMatching tries, in order, against the part of each path after its last
 * "/".
 */
#include "folder_listing.h"

#include <QFile>

#include <filesystem>
#include <system_error>

namespace picker {

namespace {
namespace fs = std::filesystem;

// QFile::encodeName gives the bytes Qt uses for this file name; fromNative decodes them back the
// same way.
fs::path nativePath(const QString& path) {
    return fs::path(QFile::encodeName(path).toStdString());
}

QString fromNative(const fs::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

// Both texts already case-folded.  A star first stands for nothing and takes one more character
// each time the rest fails; only the latest star is ever widened, which is enough for masks made
// of "*" and "?".
bool matchFolded(const QString& name, const QString& mask) {
    // n walks the name and m the mask. starMask is the latest star's index in the mask (-1 while
    // no star has been seen, so a mismatch fails at once), and starName is the name position where
    // that star's match currently ends.
    qsizetype n = 0, m = 0;
    qsizetype starMask = -1, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == QLatin1Char('?') || mask[m] == name[n])) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == QLatin1Char('*')) {
            starMask = m++;
            starName = n;
        } else if (starMask >= 0) {
            // Example: name "scan.wsq", mask "*.wsq". The star first takes nothing and "s" fails
            // against ".", so the star takes "s", then "sc", and so on until at n=4 "." matches
            // and the rest follows.
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest, so "scan*" matches "scan"; any other mask character left
    // over means the name ran out first.
    while (m < mask.size() && mask[m] == QLatin1Char('*'))
        ++m;
    return m == mask.size();
}
} // namespace

bool readFolder(const QString& path, FolderEntries* entries, QString* reason) {
    FolderEntries found;
    std::error_code error;
    fs::directory_iterator entry(nativePath(path), error);
    // increment(error) is used instead of ++ so a failure partway sets error and ends the loop
    // rather than throwing; a failing constructor skips the loop the same way.
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
        std::error_code statusError; // a dangling link or an entry gone since: not listed
        const fs::file_status status = entry->status(statusError);
        if (fs::is_directory(status)) {
            found.folders << fromNative(entry->path());
        } else if (fs::is_regular_file(status)) {
            found.files << fromNative(entry->path());
        }
    }
    // On failure *entries is not touched and keeps whatever the caller had; only *reason is
    // written.
    if (error) {
        *reason = QString::fromLocal8Bit(error.message());
        return false;
    }
    *entries = std::move(found);
    return true;
}

QStringList splitMasks(const QString& masks) {
    QStringList result;
    for (const QString& mask : masks.split(QLatin1Char(';'))) {
        const QString trimmed = mask.trimmed();
        if (!trimmed.isEmpty()) result << trimmed;
    }
    return result;
}

bool matchesMask(const QString& fileName, const QString& mask) {
    return matchFolded(fileName.toCaseFolded(), mask.toCaseFolded());
}

QStringList keepMatching(const QStringList& paths, const QStringList& masks) {
    QStringList kept;
    for (const QString& path : paths) {
        // With no slash, lastIndexOf gives -1, so mid(0) takes the whole path as the name.
        const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        for (const QString& mask : masks) {
            if (matchesMask(name, mask)) {
                kept << path;
                break;
            }
        }
    }
    return kept;
}

QString folderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // "/a/b": slash 2, path[1] is "a", giving "/a". "/a": slash 0, giving left(1) = "/". "name":
    // slash -1, giving "". When a separator sits just before the last one, as in "//x", the whole
    // run is kept ("//").
    if (slash > 0 && path[slash - 1] != QLatin1Char('/')) return path.left(slash);
    return path.left(slash + 1);
}

QString folderWithSeparatorOf(const QString& path) {
    // With no slash this is left(0), an empty string.
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace picker
