// Every limit and default of the FTP server in one place.
#pragma once

#include <QtGlobal>

namespace sulcara::ftp {

inline constexpr quint16 kDefaultPort = 2121;
inline constexpr int kDefaultMaxConnections = 50;
inline constexpr int kDefaultMaxPerAddress = 10;
inline constexpr int kDefaultIdleTimeoutSeconds = 300;
inline constexpr int kDefaultDataTimeoutSeconds = 30;
inline constexpr int kDefaultMaxCommandLine = 4096;

// Failed log-ins from one address are answered later each time: the first after the base delay,
// each further one after twice the one before, never later than the cap.  An address that has not
// failed for the forget time starts again from the base.
inline constexpr int kLoginFailureBaseDelayMs = 500;
inline constexpr int kLoginFailureMaxDelayMs = 8000;
inline constexpr int kLoginFailureForgetSeconds = 600;

// A transfer reads and sends the file in pieces of this size and keeps at most this much waiting
// in the socket's buffer.
inline constexpr qint64 kTransferChunkBytes = 256 * 1024;
inline constexpr qint64 kTransferBacklogBytes = 1024 * 1024;
// A download in the clear is read in pieces of this size and each is handed to the kernel at once,
// past Qt's write buffer: a piece this small is still in the processor's cache when it is sent.
// (sendfile() measured slower over loopback: the receiver then copies from cold page-cache pages.)
inline constexpr qint64 kDirectSendBytes = 64 * 1024;

} // namespace sulcara::ftp
