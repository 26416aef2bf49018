// Finding the files of a run: one folder (or a whole tree) listed for one search mask, in a
// stable order, and the folders a run writes into.
#pragma once

#include <QString>

#include <vector>

namespace sulcara::batch {

struct FileFailure {
    QString path;
    QString reason;
};

struct FileListing {
    bool ok = false;                     // false: the folder itself could not be listed
    QString error;                       // why, when not ok
    std::vector<QString> files;          // matching regular files, sorted by path
    std::vector<FileFailure> unreadable; // subfolders that could not be listed (skipped)
};

// The regular files in `directory` (and, when asked, in all its subfolders) whose names match
// `mask` ("*.wsq", or several separated by ";": "*.tif;*.tiff"), without regard to case: a
// scanner's PRINT.WSQ is a WSQ file like print.wsq.
// Symbolic links to files count; links to folders are not followed (no loops).  The list is
// sorted by path so every run over the same tree takes the same order.
FileListing listMatchingFiles(const QString& directory, const QString& mask, bool includeSubdirectories);

// The file's path relative to the folder ("sub/a.wsq"), whether either is given relative or absolute.
QString relativePath(const QString& directory, const QString& file);

// Creates the folder with all missing parents.  False with the reason when it cannot be created
// or the name is taken by something that is not a folder.
bool createOutputDirectory(const QString& path, QString* reason);

} // namespace sulcara::batch
