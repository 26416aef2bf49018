// The results archive: libzip writes it under a temporary name beside the target, which replaces
// the target only once it is complete and on the disk.
#include "certification_run.h"

#include "file_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace sulcara::batch {

namespace {

struct ZipDiscard {
    // Frees the handle without writing anything, so every early return before zip_close leaves the
    // temporary file as libzip last wrote it, to be removed.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipDiscard>;

QString zipReason(zip_t* archive) {
    return QString::fromLocal8Bit(zip_strerror(archive)).toLower();
}

bool syncFile(const QByteArray& path, QString* reason) {
    // Flushes the finished temporary file before the rename, so the name never points at a file
    // whose data is not yet on the disk.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        *reason = QString::fromLocal8Bit(std::strerror(errno)).toLower();
        if (fd >= 0) ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

// Makes the rename itself durable; errors are ignored because by then the archive is already in
// place.
void syncFolderOf(const QByteArray& path) {
    const int fd = ::open(QFile::encodeName(QFileInfo(QFile::decodeName(path)).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

// A fresh name beside the target, hidden, reserved by creating it.
QByteArray reserveTemporary(const QByteArray& target, QString* reason) {
    const QFileInfo info(QFile::decodeName(target));
    // O_EXCL makes creation fail on an existing name, so a name is only returned once this call
    // has made the file; a collision retries with a new random suffix, up to 100 times.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = QFile::encodeName(
            info.absolutePath() + QLatin1String("/.") + info.fileName().left(200) + QLatin1String(".new-") +
            QString::number(QRandomGenerator::global()->generate64(), 36));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        // Any error other than the name being taken will not go away with another name.
        if (errno != EEXIST) break;
    }
    *reason = QString::fromLocal8Bit(std::strerror(errno)).toLower();
    return QByteArray();
}

bool addFiles(zip_t* archive, const QString& directory, const std::vector<QString>& files, QString* reason) {
    for (const QString& file : files) {
        // Entries are named relative to the packed folder, in UTF-8, matching the ZIP_FL_ENC_UTF_8
        // flag.
        const QByteArray name = relativePath(directory, file).toUtf8();
        zip_source_t* source = zip_source_file(archive, QFile::encodeName(file).constData(), 0, -1);
        if (source == nullptr) {
            *reason = QStringLiteral("cannot add %1: %2").arg(file, zipReason(archive));
            return false;
        }
        const zip_int64_t index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // On failure zip_file_add leaves the source with the caller, so it is freed here.
            zip_source_free(source);
            *reason = QStringLiteral("cannot add %1: %2").arg(file, zipReason(archive));
            return false;
        }
        if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) != 0) {
            *reason = QStringLiteral("cannot compress %1: %2").arg(file, zipReason(archive));
            return false;
        }
    }
    return true;
}

// libzip writes no file at all for an archive without entries; this is the one it would write.
QByteArray emptyArchive() {
    QByteArray end("PK\x05\x06", 4);
    end.append(18, '\0');
    return end;
}

} // namespace

QString certificationArchivePath(const QString& resultsDirectory) {
    QString folder = resultsDirectory;
    // Strips trailing slashes, so "out/" gives "out.zip" beside the folder rather than "out/.zip"
    // inside it; a lone "/" is kept and gives "/.zip".
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder + QLatin1String(".zip");
}

bool writeFolderArchive(const QString& directory, const QString& archivePath, QString* reason) {
    const FileListing listing = listMatchingFiles(directory, QStringLiteral("*"), true);
    // One unreadable subfolder fails the whole archive rather than packing only part of the
    // folder.
    if (!listing.ok || !listing.unreadable.empty()) {
        *reason = listing.ok ? QStringLiteral("cannot list %1: %2")
                                   .arg(listing.unreadable.front().path, listing.unreadable.front().reason)
                             : listing.error;
        return false;
    }
    if (listing.files.empty()) return writeFileAtomically(archivePath, emptyArchive(), reason);

    const QByteArray target = QFile::encodeName(archivePath);
    const QByteArray temporary = reserveTemporary(target, reason);
    if (temporary.isEmpty()) return false;
    int error = 0;
    // ZIP_TRUNCATE lets libzip reuse the empty file that reserveTemporary created.
    ZipArchive archive(zip_open(temporary.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error));
    bool ok = archive != nullptr;
    if (!ok) {
        zip_error_t why;
        zip_error_init_with_code(&why, error);
        *reason = QString::fromLocal8Bit(zip_error_strerror(&why)).toLower();
        zip_error_fini(&why);
    }
    ok = ok && addFiles(archive.get(), directory, listing.files, reason);
    if (ok && zip_close(archive.get()) != 0) {
        *reason = zipReason(archive.get());
        ok = false;
    } else if (ok) {
        // A successful zip_close frees the handle; after a failed one it stays open and is
        // discarded below.
        archive.release(); // closed: nothing left to discard
    }
    ok = ok && syncFile(temporary, reason);
    if (ok && ::rename(temporary.constData(), target.constData()) != 0) {
        *reason = QString::fromLocal8Bit(std::strerror(errno)).toLower();
        ok = false;
    }
    if (!ok) {
        // Discards a handle that is still open before its temporary file is removed.
        archive.reset();
        ::unlink(temporary.constData());
        return false;
    }
    syncFolderOf(target);
    return true;
}

} // namespace sulcara::batch
