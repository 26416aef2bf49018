// Text from a file shown on a line of its own, so that it can never pass for another line.
#pragma once

#include <QByteArray>

namespace sulcara::convert {

// Line breaks, other control characters (C0, DEL, C1, the Unicode line and paragraph separators),
// backslashes and bytes that are not well-formed UTF-8 become escapes (\n, \r, \t, \\, \xHH);
// readable text in any script stays as it is.
QByteArray printableText(const QByteArray& text);

} // namespace sulcara::convert
