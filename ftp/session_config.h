// What every session of one running server shares: the settings as checked at start, the served
// folder, the TLS set-up and the record of failed log-ins.  Immutable once the server runs, except
// for the throttle, which guards itself.
#pragma once

#include "ftp_server.h"
#include "login_throttle.h"
#include "path_jail.h"

#include <QSslConfiguration>

#include <memory>
#include <optional>

using SSL_CTX = struct ssl_ctx_st;

namespace sulcara::ftp {

struct SessionConfig {
    ServerSettings settings;
    PathJail jail{QString()};
    std::optional<QSslConfiguration> tls; // the control connection's
    std::shared_ptr<SSL_CTX> dataTls;     // the data connections'
    QString systemName;                   // for the log-in banner
    mutable LoginThrottle throttle;
};

} // namespace sulcara::ftp
