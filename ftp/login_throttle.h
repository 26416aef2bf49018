// Failed log-ins per client address, shared by all connections of one server: each further
// failure from an address is answered later than the one before.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QString>

namespace sulcara::ftp {

class LoginThrottle {
  public:
    // Counts a failure from the address and returns how long to wait before answering it.
    int failureDelayMs(const QString& address);
    // A successful log-in from the address forgets its failures.
    void succeeded(const QString& address);

  private:
    struct Record {
        int failures = 0;
        QDateTime last;
    };
    QMutex mutex_;
    QHash<QString, Record> records_;
};

} // namespace sulcara::ftp
