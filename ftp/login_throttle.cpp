/*
 * Counts failed log-ins per address under one mutex and answers each with a doubling delay;
 * succeeded() drops the address's record.
 */
#include "login_throttle.h"

#include "ftp_limits.h"

#include <QMutexLocker>

#include <algorithm>

namespace sulcara::ftp {

int LoginThrottle::failureDelayMs(const QString& address) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QMutexLocker lock(&mutex_);
    // Old records go, so that a stream of addresses cannot grow the table without end.
    for (auto it = records_.begin(); it != records_.end();) {
        if (it->last.secsTo(now) > kLoginFailureForgetSeconds)
            it = records_.erase(it);
        else
            ++it;
    }
    Record& record = records_[address];
    // Capped at 30 so the count stays bounded.
    record.failures = std::min(record.failures + 1, 30);
    record.last = now;
    qint64 delay = kLoginFailureBaseDelayMs;
    // The base delay is doubled once per earlier failure and stops at the maximum, so the third
    // failure waits four times the base.
    for (int i = 1; i < record.failures && delay < kLoginFailureMaxDelayMs; ++i)
        delay *= 2;
    return int(std::min<qint64>(delay, kLoginFailureMaxDelayMs));
}

void LoginThrottle::succeeded(const QString& address) {
    QMutexLocker lock(&mutex_);
    records_.remove(address);
}

} // namespace sulcara::ftp
