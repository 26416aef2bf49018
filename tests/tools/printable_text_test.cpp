/*
 * Checks that printableText escapes tab, newline, carriage return and backslash, writes other
 * control bytes and line-breaking, malformed or cut multibyte sequences as lowercase \xNN, and
 * passes well-formed multibyte text unchanged.
 */
#include "printable_text.h"

#include <gtest/gtest.h>

namespace sulcara::convert {
namespace {

TEST(PrintableText, EscapesWhatCouldBreakOrHideALine) {
    // The NUL case passes its length, 13, explicitly; a C string would end at the NUL.
    const struct {
        QByteArray text;
        QByteArray shown;
    } cases[] = {
        {"plain text 123", "plain text 123"},
        {"a\nb\r\tc", "a\\nb\\r\\tc"},
        {"back\\slash", "back\\\\slash"},
        {QByteArray("nul\0bell\x07"
                    "del\x7F",
                    13),
         "nul\\x00bell\\x07del\\x7f"},
        {"\xC3\xA9t\xC3\xA9 \xE5\x8F\xB3 \xF0\x9F\x91\x8D",
         "\xC3\xA9t\xC3\xA9 \xE5\x8F\xB3 \xF0\x9F\x91\x8D"},
        {"next line \xC2\x85 and \xE2\x80\xA8", "next line \\xc2\\x85 and \\xe2\\x80\\xa8"},
        {"bad \xFF \xC0\x80 \xED\xA0\x80", "bad \\xff \\xc0\\x80 \\xed\\xa0\\x80"},
        {"cut \xE5\x8F", "cut \\xe5\\x8f"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(printableText(c.text), c.shown) << c.text.toStdString();
}

} // namespace
} // namespace sulcara::convert
