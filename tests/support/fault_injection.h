// Faults a user meets by bad luck, made on purpose: a full disk, a file size limit, a memory limit.
// Tests use them instead of hoping the machine is full.
#pragma once

#include <QString>

#include <functional>

#include <sys/resource.h>

namespace sulcara::testing {

// While alive, this process cannot write a file beyond `bytes`: such a write fails with "file too
// large" (the signal that would otherwise end the process is ignored).
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    struct rlimit before_ {};
    void (*handlerBefore_)(int) = nullptr;
};

// While alive, this process may map only `extraBytes` more than it has mapped now: a larger
// allocation fails as it would on a machine out of memory.
class AddressSpaceLimit {
  public:
    explicit AddressSpaceLimit(rlim_t extraBytes);
    ~AddressSpaceLimit();
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

  private:
    struct rlimit before_ {};
};

// For QProcess::setChildProcessModifier: the child may write files of at most `fileBytes` and map
// at most `addressBytes` (0 leaves that limit alone).  Runs between fork and exec, so it only
// makes system calls that are safe there.
std::function<void()> childLimits(rlim_t fileBytes, rlim_t addressBytes);

// A small file system of its own (a tmpfs) mounted on a fresh folder, for as long as this object
// lives.  Mounting needs root; where it cannot be done, available() is false and why() says so.
class SmallDisk {
  public:
    explicit SmallDisk(qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool available() const { return mounted_; }
    QString why() const { return why_; }
    QString path() const { return folder_; }
    QString filePath(const QString& name) const { return folder_ + QLatin1Char('/') + name; }
    // Takes all the space that is left with a file of its own.
    void fill() const;

  private:
    QString folder_;
    QString why_;
    bool mounted_ = false;
};

// Whether this build runs under AddressSanitizer, which cannot start under an address-space limit.
constexpr bool kSanitizedBuild =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

} // namespace sulcara::testing
