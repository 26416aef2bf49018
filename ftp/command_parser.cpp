/*
 * Turns raw FTP control lines and address arguments into values without any I/O. parseCommandLine
 * strips Telnet commands, then splits off a verb of one to four letters. The PORT and EPRT parsers
 * build a HostPort, and smallNumber accepts only short digit strings up to a bound.
 * passiveReplyText and quotedPath build reply texts. sameHost treats an IPv4 address and its
 * mapped IPv6 form as one host.
 */
#include "command_parser.h"

#include <QList>

#include <cctype>

namespace sulcara::ftp {
namespace {

constexpr char kTelnetIac = char(0xFF);

// Drops Telnet IAC sequences (IAC followed by one command byte); IAC IAC stands for one 0xFF.
QByteArray withoutTelnetCommands(const QByteArray& line) {
    // Without any IAC byte the line is returned unchanged.
    if (!line.contains(kTelnetIac)) return line;
    QByteArray out;
    out.reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] != kTelnetIac) {
            out.append(line[i]);
        } else if (i + 1 < line.size()) {
            if (line[i + 1] == kTelnetIac) out.append(kTelnetIac);
            ++i;
        }
    }
    return out;
}

std::optional<int> smallNumber(const QString& text, int maximum) {
    // Five digits at most, with no sign or spaces, so "+1" and "-1" are refused and toInt cannot
    // overflow; "65536" still fails the bound for a port.
    if (text.isEmpty() || text.size() > 5) return std::nullopt;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    const int value = text.toInt();
    if (value > maximum) return std::nullopt;
    return value;
}

} // namespace

std::optional<Command> parseCommandLine(const QByteArray& rawLine) {
    const QByteArray line = withoutTelnetCommands(rawLine);
    if (line.contains('\0')) return std::nullopt;
    qsizetype verbEnd = 0;
    // The scan stops after five letters, so a five-letter verb gives verbEnd 5 and is refused.
    while (verbEnd < line.size() && verbEnd < 5 && std::isalpha(static_cast<unsigned char>(line[verbEnd])))
        ++verbEnd;
    if (verbEnd == 0 || verbEnd > 4) return std::nullopt;
    Command command;
    command.verb = line.left(verbEnd).toUpper();
    if (verbEnd == line.size()) return command;
    // Exactly one space must follow the verb; everything after it, further spaces included, is the
    // argument, decoded as UTF-8.
    if (line[verbEnd] != ' ') return std::nullopt;
    command.argument = QString::fromUtf8(line.mid(verbEnd + 1));
    return command;
}

std::optional<HostPort> parsePortArgument(const QString& argument) {
    const QList<QString> parts = argument.trimmed().split(QLatin1Char(','));
    if (parts.size() != 6) return std::nullopt;
    int numbers[6];
    for (int i = 0; i < 6; ++i) {
        const auto n = smallNumber(parts[i].trimmed(), 255);
        if (!n) return std::nullopt;
        numbers[i] = *n;
    }
    HostPort result;
    result.address = QHostAddress(quint32(numbers[0]) << 24 | quint32(numbers[1]) << 16 |
                                  quint32(numbers[2]) << 8 | quint32(numbers[3]));
    result.port = quint16(numbers[4] << 8 | numbers[5]);
    return result;
}

std::optional<HostPort> parseEprtArgument(const QString& argument) {
    if (argument.size() < 7) return std::nullopt;
    const QChar delimiter = argument[0];
    // The delimiter must be printable ASCII other than space.
    if (delimiter.unicode() < 33 || delimiter.unicode() > 126) return std::nullopt;
    const QList<QString> parts = argument.split(delimiter);
    // "|1|addr|port|" splits into "", "1", "addr", "port", "".
    if (parts.size() != 5 || !parts[0].isEmpty() || !parts[4].isEmpty()) return std::nullopt;
    const auto family = smallNumber(parts[1], 2);
    const auto port = smallNumber(parts[3], 65535);
    // Family 0 is refused, and smallNumber already bounds it to 2.
    if (!family || *family == 0 || !port) return std::nullopt;
    HostPort result;
    if (!result.address.setAddress(parts[2])) return std::nullopt;
    const auto protocol = result.address.protocol();
    // Family 1 must be an IPv4 address, and family 2 must be IPv6.
    if ((*family == 1) != (protocol == QAbstractSocket::IPv4Protocol)) return std::nullopt;
    if (*family == 2 && protocol != QAbstractSocket::IPv6Protocol) return std::nullopt;
    result.port = quint16(*port);
    return result;
}

QString passiveReplyText(const QHostAddress& address, quint16 port) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    // An address with no IPv4 form is reported as 0,0,0,0; port 6275 is written as 24,131.
    const quint32 host = isV4 ? v4 : 0;
    return QStringLiteral("Entering Passive Mode (%1,%2,%3,%4,%5,%6).")
        .arg(host >> 24)
        .arg((host >> 16) & 0xFF)
        .arg((host >> 8) & 0xFF)
        .arg(host & 0xFF)
        .arg(port >> 8)
        .arg(port & 0xFF);
}

QString quotedPath(const QString& path) {
    QString quoted = path;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool sameHost(const QHostAddress& a, const QHostAddress& b) {
    bool aIsV4 = false, bIsV4 = false;
    const quint32 a4 = a.toIPv4Address(&aIsV4);
    const quint32 b4 = b.toIPv4Address(&bIsV4);
    // When either side has an IPv4 form, both need one and the numbers must match; two IPv6
    // addresses are compared strictly.
    if (aIsV4 || bIsV4) return aIsV4 && bIsV4 && a4 == b4;
    return a.isEqual(b, QHostAddress::StrictConversion);
}

} // namespace sulcara::ftp
