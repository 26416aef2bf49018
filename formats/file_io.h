// Reading and writing whole files so that bad input is refused before it costs memory, and a
// failed write (a full disk, a file size limit, a kill) never costs the user the file that was
// there before.
//
// Every failure comes back as a short lower-case reason ("no space left on device", "it is a
// folder"); the caller adds which file and what it was doing.
#pragma once

#include <QByteArray>
#include <QString>

#include <initializer_list>

namespace sulcara {

// The system's text for an error number, starting lower-case like our own reasons.
QString systemReason(int error);

// The largest file any reader of the program needs: a picture of the largest size the program
// holds (100 million pixels) in the widest uncompressed form it reads (16-bit RGBA, 8 bytes a
// pixel), with room for headers.  Anything larger is refused before a byte of it is read.
inline constexpr qint64 kLargestInputFile = qint64(1) << 30;

// Reads a regular file whole.  Devices, pipes, sockets and folders are refused without reading
// (and without waiting on a pipe), and so is a file larger than `limit`, before any of it is read.
// *outOfMemory (when given) tells a buffer that could not be had from every other failure.
bool readWholeFile(const QString& path, QByteArray* bytes, QString* reason, qint64 limit = kLargestInputFile,
                   bool* outOfMemory = nullptr);

// A file written completely under a temporary name in the target's folder, flushed to the disk
// and waiting to replace the target.  Until commit() the target is untouched; a pending file that
// is never committed is removed.
class PendingFile {
  public:
    PendingFile() = default;
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Writes the bytes under the temporary name.  False with the reason when any of it could not
    // be written; nothing is then left behind.
    bool prepare(const QString& path, const QByteArray& bytes, QString* reason);
    // The same for a file made of pieces written one after the other (no copy joins them).
    bool prepare(const QString& path, std::initializer_list<QByteArray> pieces, QString* reason);
    // Puts the prepared file in place of the target.
    bool commit(QString* reason);
    // The name the file gets (a link's target when the given name is a symbolic link).
    const QByteArray& targetPath() const { return target_; }

  private:
    friend bool commitTogether(PendingFile& first, PendingFile& second, QString* reason);
    void discard();

    QByteArray target_;
    QByteArray temporary_;
};

// Puts both prepared files in place: both are replaced, or (when the second cannot be) the first
// target is given back what it held, so a pair of files never ends up half new.
bool commitTogether(PendingFile& first, PendingFile& second, QString* reason);

// Writes the bytes to path complete or not at all; an existing file stays as it was on failure.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* reason);
bool writeFileAtomically(const QString& path, std::initializer_list<QByteArray> pieces, QString* reason);

} // namespace sulcara
