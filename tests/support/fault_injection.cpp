/*
 * Makes file writes and memory use fail on purpose for tests. FileSizeLimit and AddressSpaceLimit
 * lower this process's soft limits for their lifetime and restore the saved limits when destroyed.
 * childLimits returns a callable that sets hard limits in a child process before its tool runs.
 * SmallDisk mounts a tmpfs of the given size in a new temporary folder, or records in why_ why it
 * could not, and fill() writes zeros until that disk is full.
 */
#include "fault_injection.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace sulcara::testing {

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &before_);
    // With SIGXFSZ ignored, going over the limit makes write() fail instead of killing the test;
    // the old handler is kept for the destructor.
    handlerBefore_ = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = before_;
    // Only the soft limit is lowered, so the destructor can raise it back.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, handlerBefore_);
}

AddressSpaceLimit::AddressSpaceLimit(rlim_t extraBytes) {
    getrlimit(RLIMIT_AS, &before_);
    // The first number of statm is the size of everything mapped, in pages.
    unsigned long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    struct rlimit limit = before_;
    // The limit is what is mapped now plus extraBytes: 10000 pages of 4096 bytes plus 1048576
    // gives 42008576. If statm cannot be read, the limit is extraBytes alone.
    limit.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + extraBytes;
    setrlimit(RLIMIT_AS, &limit);
}

AddressSpaceLimit::~AddressSpaceLimit() {
    setrlimit(RLIMIT_AS, &before_);
}

std::function<void()> childLimits(rlim_t fileBytes, rlim_t addressBytes) {
    return [fileBytes, addressBytes] {
        // An ignored signal stays ignored across exec, so the tool sees a failed write, not a kill.
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {};
        if (fileBytes > 0) {
            // The hard limit is set too, so the child cannot raise it again; a zero leaves that
            // limit alone.
            limit.rlim_cur = limit.rlim_max = fileBytes;
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (addressBytes > 0) {
            limit.rlim_cur = limit.rlim_max = addressBytes;
            ::setrlimit(RLIMIT_AS, &limit);
        }
    };
}

SmallDisk::SmallDisk(qint64 bytes) {
    if (::geteuid() != 0) {
        why_ = QStringLiteral("mounting a small file system needs root");
        return;
    }
    QTemporaryDir base;
    // The folder must outlive base to serve as the mount point; the destructor removes it.
    base.setAutoRemove(false);
    folder_ = base.path();
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0777";
    if (::mount("tmpfs", QFile::encodeName(folder_).constData(), "tmpfs", 0, options.constData()) != 0) {
        why_ =
            QStringLiteral("cannot mount a tmpfs here: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        QDir(folder_).removeRecursively();
        return;
    }
    mounted_ = true;
}

SmallDisk::~SmallDisk() {
    // MNT_DETACH lets the unmount go through even while files on the disk are still open.
    if (mounted_) ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
    if (!folder_.isEmpty()) QDir(folder_).removeRecursively();
}

void SmallDisk::fill() const {
    const int fd = ::open(QFile::encodeName(filePath(QStringLiteral("filler"))).constData(),
                          O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0) return;
    static const char block[4096] = {};
    // Writes 4096-byte blocks until one falls short, then halves the block size down to 1 byte, so
    // even the last few free bytes get used.
    for (qsizetype size = sizeof block; size > 0; size /= 2)
        while (::write(fd, block, static_cast<size_t>(size)) == size) {
        }
    ::close(fd);
}

} // namespace sulcara::testing
