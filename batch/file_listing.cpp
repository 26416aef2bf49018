// Folder listings through std::filesystem, which (unlike a QDir listing) says when a folder
// cannot be read instead of returning an empty list.
#include "file_listing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace sulcara::batch {

namespace fs = std::filesystem;

namespace {

// Uses Qt's file name encoding both ways, so paths round-trip the same way QFile opens them.
QString fromNative(const fs::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

fs::path toNative(const QString& path) {
    return fs::path(QFile::encodeName(path).toStdString());
}

QString systemReason(const std::error_code& error) {
    // Lower case, so the message can follow a colon inside a longer sentence.
    return QString::fromLocal8Bit(error.message()).toLower();
}

// Lists one folder: matching files into *files, subfolders (not links to them) into *subfolders.
bool listOne(const fs::path& folder, const QRegularExpression& mask, std::vector<QString>* files,
             std::vector<fs::path>* subfolders, QString* error) {
    std::error_code ec;
    // The error_code overloads report failures instead of throwing.
    fs::directory_iterator it(folder, ec);
    if (ec) {
        *error = systemReason(ec);
        return false;
    }
    // An error while advancing ends the loop and fails the folder, but files already appended from
    // it stay in *files.
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const fs::directory_entry& entry = *it;
        std::error_code kind;
        // is_directory and is_regular_file follow links, so links to files are listed while links
        // to folders are excluded by is_symlink; an entry whose type cannot be read is skipped.
        if (entry.is_directory(kind) && !entry.is_symlink(kind)) {
            subfolders->push_back(entry.path());
        } else if (entry.is_regular_file(kind) &&
                   mask.match(fromNative(entry.path().filename())).hasMatch()) {
            files->push_back(fromNative(entry.path()));
        }
    }
    if (ec) {
        *error = systemReason(ec);
        return false;
    }
    return true;
}

} // namespace

FileListing listMatchingFiles(const QString& directory, const QString& mask, bool includeSubdirectories) {
    FileListing listing;
    QStringList alternatives;
    // "*.tif;*.tiff" becomes two whole-name patterns joined by "|", so a name matching either one
    // passes; an empty mask gives an empty pattern, which matches every name.
    for (const QString& one : mask.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        alternatives << QRegularExpression::wildcardToRegularExpression(one);
    const QRegularExpression pattern(alternatives.join(QLatin1Char('|')),
                                     QRegularExpression::CaseInsensitiveOption);
    if (directory.isEmpty() || !QFileInfo(directory).isDir()) {
        listing.error = QStringLiteral("cannot list %1: no such folder").arg(directory);
        return listing;
    }
    std::vector<fs::path> pending{toNative(directory)};
    bool first = true;
    // Folders are taken from the back of a stack, so the visiting order is arbitrary; the sort at
    // the end fixes the result's order.
    while (!pending.empty()) {
        const fs::path folder = pending.back();
        pending.pop_back();
        std::vector<fs::path> subfolders;
        QString why;
        if (!listOne(folder, pattern, &listing.files, &subfolders, &why)) {
            // Only the starting folder failing fails the whole listing; a subfolder that cannot be
            // read is recorded and skipped.
            if (first) {
                listing.error = QStringLiteral("cannot list %1: %2").arg(directory, why);
                listing.files.clear();
                return listing;
            }
            listing.unreadable.push_back(
                {fromNative(folder), QStringLiteral("cannot list the folder: ") + why});
        }
        first = false;
        if (includeSubdirectories) pending.insert(pending.end(), subfolders.begin(), subfolders.end());
    }
    std::sort(listing.files.begin(), listing.files.end());
    listing.ok = true;
    return listing;
}

QString relativePath(const QString& directory, const QString& file) {
    return QDir(QFileInfo(directory).absoluteFilePath()).relativeFilePath(QFileInfo(file).absoluteFilePath());
}

bool createOutputDirectory(const QString& path, QString* reason) {
    if (path.isEmpty()) {
        *reason = QStringLiteral("no folder name");
        return false;
    }
    std::error_code ec;
    fs::create_directories(toNative(path), ec);
    // Decided by what is on disk and not by ec, so a folder that already existed counts as
    // success.
    if (QFileInfo(path).isDir()) return true;
    *reason = ec ? systemReason(ec) : QStringLiteral("the name is taken by a file");
    return false;
}

} // namespace sulcara::batch
