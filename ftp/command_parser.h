// The FTP control language without any I/O: a command line split into verb and argument, the
// address arguments of PORT and EPRT, and the texts of the passive replies.  Everything here is
// pure, so the fuzzer and the tests call it directly.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <optional>

namespace sulcara::ftp {

struct Command {
    QByteArray verb; // upper case, letters only, at most four
    QString argument;
};

// One line as the client sent it, without its line end.  Telnet commands that clients put before
// ABOR (IAC IP, IAC DM) are dropped.  Empty when the line is not a command: no verb of one to four
// letters, a NUL byte, or a verb followed by anything but one space.
std::optional<Command> parseCommandLine(const QByteArray& line);

struct HostPort {
    QHostAddress address;
    quint16 port = 0;
};

// "h1,h2,h3,h4,p1,p2" (PORT); empty when any number is missing or out of range.
std::optional<HostPort> parsePortArgument(const QString& argument);
// "|1|192.0.2.7|6275|" or "|2|2001:db8::1|6275|" (EPRT); any printable delimiter.
std::optional<HostPort> parseEprtArgument(const QString& argument);

// "Entering Passive Mode (h1,h2,h3,h4,p1,p2)." for an IPv4 address (also one mapped into IPv6).
QString passiveReplyText(const QHostAddress& address, quint16 port);
// A path in a 257 reply: in double quotes, with every quote inside doubled.
QString quotedPath(const QString& path);

// Whether two addresses name the same host, an IPv4 address and its IPv6-mapped form alike.
bool sameHost(const QHostAddress& a, const QHostAddress& b);

} // namespace sulcara::ftp
