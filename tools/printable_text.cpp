/*
 * Makes arbitrary bytes safe to print on one line by escaping everything that could break or fake
 * a line. printableText decodes the input one UTF-8 sequence at a time with decodeUtf8 and then
 * either copies the sequence unchanged, writes a short escape, or writes each of its bytes in \xHH
 * form through appendHex.
 */
#include "printable_text.h"

namespace sulcara::convert {

namespace {

// The length of the well-formed UTF-8 sequence at `bytes` (shortest form, no surrogates) with its
// code point in *code, or 0 when there is none.
qsizetype decodeUtf8(const unsigned char* bytes, qsizetype available, char32_t* code) {
    const unsigned char lead = bytes[0];
    qsizetype length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        *code = lead;
        return 1;
    }
    // C0 and C1 leads could only start overlong two-byte forms, and leads above F4 would give code
    // points past U+10FFFF, so all of these are rejected.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the input is not well-formed; its lead byte is escaped
    // alone.
    if (length > available) return 0;
    for (qsizetype k = 1; k < length; ++k) {
        if ((bytes[k] & 0xC0) != 0x80) return 0;
        value = (value << 6) | (bytes[k] & 0x3F);
    }
    // Rejects overlong forms: E0 80 80 decodes to 0, which is below 0x800, so 0 is returned.
    const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *code = value;
    return length;
}

bool isControl(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code < 0xA0) || code == 0x2028 || code == 0x2029;
}

void appendHex(QByteArray* out, unsigned char byte) {
    static const char digits[] = "0123456789abcdef";
    *out += "\\x";
    *out += digits[byte >> 4];
    *out += digits[byte & 0x0F];
}

} // namespace

QByteArray printableText(const QByteArray& text) {
    QByteArray out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.constData());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        char32_t code = 0;
        const qsizetype length = decodeUtf8(bytes + i, size - i, &code);
        // The bad byte alone is escaped and decoding resumes at the next byte, so C3 41 becomes
        // \xc3 followed by A.
        if (length == 0) {
            appendHex(&out, bytes[i++]);
            continue;
        }
        // Escaping the backslash keeps a literal "\x41" in the input from reading as an escape.
        if (code == '\\')
            out += "\\\\";
        else if (code == '\n')
            out += "\\n";
        else if (code == '\r')
            out += "\\r";
        else if (code == '\t')
            out += "\\t";
        else if (isControl(code))
            for (qsizetype k = 0; k < length; ++k)
                appendHex(&out, bytes[i + k]);
        else
            out.append(text.constData() + i, length);
        i += length;
    }
    return out;
}

} // namespace sulcara::convert
