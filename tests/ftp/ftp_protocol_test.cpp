// The pure parts of the FTP server: command lines, PORT/EPRT arguments, client paths.
#include "command_parser.h"
#include "path_jail.h"

#include <gtest/gtest.h>

namespace sulcara::ftp {
namespace {

// One row of the parser table; verb and argument are checked only when valid is true.
struct LineCase {
    const char* line;
    bool valid;
    const char* verb;
    const char* argument;
};

// Expected rules: the verb is uppercased ("retr" gives "RETR"), and the argument is everything
// after the single separating space, so "CWD  two spaces" keeps a leading space. Refused: an empty
// line, a leading space, a verb of more than four letters, a digit in the verb and a tab as
// separator.
constexpr LineCase kLines[] = {
    // Ordinary commands, any case, argument kept as sent (spaces inside too).
    {"USER alice", true, "USER", "alice"},
    {"retr my file.wsq", true, "RETR", "my file.wsq"},
    {"PWD", true, "PWD", ""},
    {"CWD  two spaces", true, "CWD", " two spaces"},
    // Telnet interrupt and data mark before ABOR, as clients send it.
    {"\xff\xf4\xff\xf2"
     "ABOR",
     true, "ABOR", ""},
    // Not commands.
    {"", false, "", ""},
    {" USER x", false, "", ""},
    {"TOOLONG x", false, "", ""},
    {"US3R x", false, "", ""},
    {"USER\tx", false, "", ""},
};

TEST(FtpCommandLine, SplitsVerbAndArgument) {
    for (const LineCase& c : kLines) {
        SCOPED_TRACE(c.line);
        // QByteArray(const char*) stops at the first NUL, which is why the NUL case in the next
        // test builds its array with an explicit length.
        const auto command = parseCommandLine(QByteArray(c.line));
        // ASSERT ends the test on a validity mismatch, so the dereferences below never reach an
        // empty optional.
        ASSERT_EQ(command.has_value(), c.valid);
        if (!c.valid) continue;
        EXPECT_EQ(command->verb, QByteArray(c.verb));
        EXPECT_EQ(command->argument, QString::fromUtf8(c.argument));
    }
}

TEST(FtpCommandLine, RefusesNulAndKeepsUtf8) {
    // The length 8 keeps the NUL and the "b" after it in the array; a line with a NUL inside must
    // be refused.
    EXPECT_FALSE(parseCommandLine(QByteArray("RETR a\0b", 8)));
    // The argument bytes are UTF-8 and come back decoded, each two-byte sequence turning into one
    // é.
    EXPECT_EQ(parseCommandLine("STOR \xc3\xa9t\xc3\xa9.wsq")->argument, QStringLiteral(u"été.wsq"));
}

// PORT carries six decimals: four address bytes, then the port as high and low byte, here 4 * 256
// + 210 = 1234. Refused: five fields, a byte of 256, a negative byte, letters, seven fields and an
// empty argument.
TEST(FtpAddressArguments, PortAndEprt) {
    auto port = parsePortArgument(QStringLiteral("127,0,0,1,4,210"));
    ASSERT_TRUE(port);
    EXPECT_EQ(port->address, QHostAddress(QStringLiteral("127.0.0.1")));
    EXPECT_EQ(port->port, 4 * 256 + 210);
    for (const char* bad :
         {"127,0,0,1,4", "127,0,0,1,4,256", "127,0,0,-1,4,2", "a,b,c,d,e,f", "1,2,3,4,5,6,7", ""})
        EXPECT_FALSE(parsePortArgument(QString::fromLatin1(bad))) << bad;

    // EPRT takes its first character as delimiter, then the protocol (1 for IPv4, 2 for IPv6),
    // address, port and a closing delimiter, so "!" works as well as "|". Refused: a protocol not
    // matching the address, port 70000 above 65535, protocol 3, no closing delimiter, a host name,
    // and a space used as delimiter.
    auto eprt = parseEprtArgument(QStringLiteral("|1|192.0.2.7|6275|"));
    ASSERT_TRUE(eprt);
    EXPECT_EQ(eprt->address, QHostAddress(QStringLiteral("192.0.2.7")));
    EXPECT_EQ(eprt->port, 6275);
    auto eprt6 = parseEprtArgument(QStringLiteral("!2!::1!40000!"));
    ASSERT_TRUE(eprt6);
    EXPECT_EQ(eprt6->address, QHostAddress(QStringLiteral("::1")));
    for (const char* bad : {"|2|192.0.2.7|6275|", "|1|::1|6275|", "|1|192.0.2.7|70000|", "|3|192.0.2.7|1|",
                            "|1|192.0.2.7|6275", "|1|host.example|21|", " 1 192.0.2.7 6275 "})
        EXPECT_FALSE(parseEprtArgument(QString::fromLatin1(bad))) << bad;
}

TEST(FtpAddressArguments, SameHostAcrossMappedForms) {
    EXPECT_TRUE(sameHost(QHostAddress(QStringLiteral("127.0.0.1")),
                         QHostAddress(QStringLiteral("::ffff:127.0.0.1"))));
    EXPECT_FALSE(
        sameHost(QHostAddress(QStringLiteral("127.0.0.1")), QHostAddress(QStringLiteral("127.0.0.2"))));
    EXPECT_FALSE(sameHost(QHostAddress(QStringLiteral("::1")), QHostAddress(QStringLiteral("127.0.0.1"))));
    // 0x1234 splits into high byte 0x12 = 18 and low byte 0x34 = 52, the last two numbers of the
    // reply.
    EXPECT_EQ(passiveReplyText(QHostAddress(QStringLiteral("10.1.2.3")), 0x1234),
              QStringLiteral("Entering Passive Mode (10,1,2,3,18,52)."));
    // Quotes inside the path are doubled and the whole path is wrapped in quotes, so /a "b"
    // becomes "/a ""b""".
    EXPECT_EQ(quotedPath(QStringLiteral("/a \"b\"")), QStringLiteral("\"/a \"\"b\"\"\""));
}

struct PathCase {
    const char* current;
    const char* argument;
    const char* expected;
};

// Expected rules: a relative argument is joined to current, an absolute one replaces it; "." and
// empty parts are dropped, as is a trailing slash; ".." removes one part but never goes above "/";
// "..." is an ordinary name.
constexpr PathCase kPaths[] = {
    {"/", "", "/"},
    {"/", "a", "/a"},
    {"/a", "b/c", "/a/b/c"},
    {"/a/b", "..", "/a"},
    {"/a/b", "../../..", "/"},
    {"/a", "/x/./y//z/", "/x/y/z"},
    // Nothing climbs above the top, whichever way it is written.
    {"/", "../../etc/passwd", "/etc/passwd"},
    {"/a", "/../../etc", "/etc"},
    {"/a", "b/../../../c", "/c"},
    {"/a", "...", "/a/..."},
};

TEST(FtpClientPath, IsCleanAndStaysBelowTheTop) {
    for (const PathCase& c : kPaths) {
        // The trace shows both the current folder and the argument of a failing row.
        SCOPED_TRACE(std::string(c.current) + " + " + c.argument);
        EXPECT_EQ(resolveClientPath(QString::fromLatin1(c.current), QString::fromLatin1(c.argument)),
                  QString::fromLatin1(c.expected));
    }
}

} // namespace
} // namespace sulcara::ftp
