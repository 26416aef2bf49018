#include "file_io.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sulcara {

QString systemReason(int error) {
    QString text = QString::fromLocal8Bit(std::strerror(error));
    if (!text.isEmpty()) text[0] = text[0].toLower();
    return text;
}

namespace {

QString sizeText(qint64 bytes) {
    if (bytes >= (qint64(1) << 30) && bytes % (qint64(1) << 30) == 0)
        return QStringLiteral("%1 GiB").arg(bytes >> 30);
    if (bytes >= (qint64(1) << 20) && bytes % (qint64(1) << 20) == 0)
        return QStringLiteral("%1 MiB").arg(bytes >> 20);
    return QStringLiteral("%1 bytes").arg(bytes);
}

QString notARegularFile(mode_t mode) {
    if (S_ISDIR(mode)) return QStringLiteral("it is a folder, not a file");
    if (S_ISFIFO(mode)) return QStringLiteral("it is a pipe, not a file");
    if (S_ISSOCK(mode)) return QStringLiteral("it is a socket, not a file");
    return QStringLiteral("it is a device, not a file");
}

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes and tells whether the close reported an error (some file systems report a failed
    // write only here).
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

  private:
    int fd_;
};

bool writeAll(int fd, const char* data, qint64 size, QString* reason) {
    while (size > 0) {
        const ssize_t written =
            ::write(fd, data, static_cast<size_t>(std::min<qint64>(size, qint64(1) << 30)));
        if (written < 0) {
            if (errno == EINTR) continue;
            *reason = systemReason(errno);
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// The folder part of a path ("." for a bare name).
QByteArray folderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) return QByteArrayLiteral(".");
    if (slash == 0) return QByteArrayLiteral("/");
    return path.left(slash);
}

QByteArray baseNameOf(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

// A name in the target's folder that nothing else uses: hidden, and short enough for any file
// system whatever the target's length.
QByteArray sideName(const QByteArray& target, const char* kind) {
    QByteArray base = baseNameOf(target).left(200);
    const QByteArray folder = folderOf(target);
    const quint64 random = QRandomGenerator::global()->generate64();
    return folder + '/' + '.' + base + '.' + kind + '-' + QByteArray::number(random, 36);
}

// Makes the data of the folder's entries durable after a rename; a failure here no longer puts
// any file at risk, so it is not reported.
void syncFolder(const QByteArray& path) {
    const int fd = ::open(folderOf(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

// The file that a save of `path` replaces: a symbolic link is followed, so the link stays a link.
bool resolveTarget(const QString& path, QByteArray* target, struct stat* existing, bool* exists,
                   QString* reason) {
    *target = QFile::encodeName(path);
    if (target->isEmpty()) {
        *reason = QStringLiteral("no file name given");
        return false;
    }
    struct stat link {};
    if (::lstat(target->constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* real = ::realpath(target->constData(), nullptr)) {
            *target = QByteArray(real);
            std::free(real);
        }
    }
    *exists = ::stat(target->constData(), existing) == 0;
    if (!*exists) {
        if (errno == ENOENT) return true;
        *reason = systemReason(errno);
        return false;
    }
    if (!S_ISREG(existing->st_mode)) {
        *reason = notARegularFile(existing->st_mode);
        return false;
    }
    if (::access(target->constData(), W_OK) != 0) {
        *reason = QStringLiteral("the existing file cannot be written (%1)").arg(systemReason(errno));
        return false;
    }
    return true;
}

} // namespace

bool readWholeFile(const QString& path, QByteArray* bytes, QString* reason, qint64 limit, bool* outOfMemory) {
    if (outOfMemory) *outOfMemory = false;
    const auto noMemory = [&](qint64 size) {
        *reason = QStringLiteral("not enough memory to read %1").arg(sizeText(size));
        if (outOfMemory) *outOfMemory = true;
        return false;
    };
    // Non-blocking, so that opening a pipe with no writer returns at once and can be refused.
    Descriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        *reason = systemReason(errno);
        return false;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        *reason = systemReason(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *reason = notARegularFile(info.st_mode);
        return false;
    }
    const auto tooLarge = [&] {
        *reason = QStringLiteral("the file is larger than %1, more than any picture file can need")
                      .arg(sizeText(limit));
        return false;
    };
    if (info.st_size > limit) return tooLarge();
    QByteArray data;
    try {
        // One byte more than announced, to see a file that grew since.
        data.resize(static_cast<qsizetype>(info.st_size) + 1);
    } catch (const std::bad_alloc&) {
        return noMemory(info.st_size);
    }
    qint64 filled = 0;
    for (;;) {
        if (filled == data.size()) {
            if (data.size() > limit) return tooLarge();
            try {
                data.resize(std::min<qint64>(limit + 1, data.size() * 2));
            } catch (const std::bad_alloc&) {
                return noMemory(data.size() * 2);
            }
        }
        const ssize_t got =
            ::read(file.get(), data.data() + filled, static_cast<size_t>(data.size() - filled));
        if (got < 0) {
            if (errno == EINTR) continue;
            *reason = systemReason(errno);
            return false;
        }
        if (got == 0) break;
        filled += got;
    }
    if (filled > limit) return tooLarge();
    data.truncate(static_cast<qsizetype>(filled));
    *bytes = std::move(data);
    return true;
}

PendingFile::~PendingFile() {
    discard();
}

void PendingFile::discard() {
    if (!temporary_.isEmpty()) ::unlink(temporary_.constData());
    temporary_.clear();
}

bool PendingFile::prepare(const QString& path, const QByteArray& bytes, QString* reason) {
    return prepare(path, {bytes}, reason);
}

bool PendingFile::prepare(const QString& path, std::initializer_list<QByteArray> pieces, QString* reason) {
    discard();
    struct stat existing {};
    bool exists = false;
    if (!resolveTarget(path, &target_, &existing, &exists, reason)) return false;

    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = sideName(target_, "new");
        // 0666 less the user's umask, as any new file gets; an existing file's mode is kept below.
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            *reason = systemReason(errno);
            return false;
        }
    }
    if (fd < 0) {
        *reason = QStringLiteral("no free temporary name in the folder");
        return false;
    }
    temporary_ = temporary;
    Descriptor file(fd);
    if (exists) {
        // The replacement keeps the mode (and, where we may set it, the owner) of what it replaces;
        // when that cannot be done the file is still the user's, so it is not a failure.
        if (::geteuid() == 0 && ::fchown(fd, existing.st_uid, existing.st_gid) != 0) errno = 0;
        if (::fchmod(fd, existing.st_mode & 07777) != 0) errno = 0;
    }
    bool ok = true;
    for (const QByteArray& piece : pieces)
        ok = ok && writeAll(fd, piece.constData(), piece.size(), reason);
    // Everything is on the disk before the name can point at it.
    if (ok && ::fsync(fd) != 0) {
        *reason = systemReason(errno);
        ok = false;
    }
    if (file.close() != 0 && ok) {
        *reason = systemReason(errno);
        ok = false;
    }
    if (!ok) discard();
    return ok;
}

bool PendingFile::commit(QString* reason) {
    if (temporary_.isEmpty()) {
        *reason = QStringLiteral("nothing was prepared to be written");
        return false;
    }
    if (::rename(temporary_.constData(), target_.constData()) != 0) {
        *reason = systemReason(errno);
        discard();
        return false;
    }
    temporary_.clear();
    syncFolder(target_);
    return true;
}

bool commitTogether(PendingFile& first, PendingFile& second, QString* reason) {
    if (first.temporary_.isEmpty() || second.temporary_.isEmpty()) {
        *reason = QStringLiteral("nothing was prepared to be written");
        return false;
    }
    // A second name for what the first target holds now, to give it back if the second file
    // cannot be put in place.  A file system without hard links gets the two replaced in order.
    struct stat existing {};
    const bool firstExisted = ::stat(first.target_.constData(), &existing) == 0;
    QByteArray backup;
    if (firstExisted) {
        backup = sideName(first.target_, "old");
        if (::link(first.target_.constData(), backup.constData()) != 0) {
            if (errno != EPERM && errno != EXDEV && errno != ENOTSUP && errno != EMLINK) {
                *reason = systemReason(errno);
                return false;
            }
            backup.clear();
        }
    }
    const auto dropBackup = [&] {
        if (!backup.isEmpty()) ::unlink(backup.constData());
    };
    if (!first.commit(reason)) {
        dropBackup();
        return false;
    }
    if (!second.commit(reason)) {
        if (!backup.isEmpty())
            (void)::rename(backup.constData(), first.target_.constData());
        else if (!firstExisted)
            ::unlink(first.target_.constData());
        dropBackup();
        return false;
    }
    dropBackup();
    return true;
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* reason) {
    return writeFileAtomically(path, {bytes}, reason);
}

bool writeFileAtomically(const QString& path, std::initializer_list<QByteArray> pieces, QString* reason) {
    PendingFile file;
    return file.prepare(path, pieces, reason) && file.commit(reason);
}

} // namespace sulcara
