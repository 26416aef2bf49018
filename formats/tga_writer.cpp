// Uncompressed 32-bit true-colour TGA 2.0 with its alpha channel, top row first.  Qt's TGA reader
// takes only uncompressed files that end in the 2.0 footer, so no run-length coding and the footer.
#include "raster_writers.h"

#include <cstring>

namespace sulcara {

namespace {

constexpr int kTgaMaxSide = 65535;
constexpr int kHeaderSize = 18;
constexpr char kTrueColour = 2;
constexpr char kBitsPerPixel = 32;
constexpr char kEightAlphaBitsTopLeftOrigin = 0x28;

// No extension or developer area, then the signature with its dot and terminating zero.
constexpr char kFooter[] = "\0\0\0\0\0\0\0\0TRUEVISION-XFILE."; // 26 bytes with the final zero

void putLittle16(char* at, int value) {
    at[0] = static_cast<char>(value & 0xFF);
    at[1] = static_cast<char>((value >> 8) & 0xFF);
}

QByteArray tgaHeader(int width, int height) {
    QByteArray header(kHeaderSize, '\0');
    header[2] = kTrueColour;
    putLittle16(header.data() + 12, width);
    putLittle16(header.data() + 14, height);
    header[16] = kBitsPerPixel;
    header[17] = kEightAlphaBitsTopLeftOrigin;
    return header;
}

} // namespace

bool encodeTga(const QImage& picture, QByteArray* out, QString* error) {
    if (picture.isNull()) {
        *error = QStringLiteral("there is no picture to write as TGA");
        return false;
    }
    if (picture.width() > kTgaMaxSide || picture.height() > kTgaMaxSide) {
        *error = QStringLiteral("TGA cannot hold a picture larger than 65535 x 65535");
        return false;
    }
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    QByteArray bytes = tgaHeader(argb.width(), argb.height());
    const qsizetype pixelBytes = static_cast<qsizetype>(argb.width()) * argb.height() * 4;
    bytes.resize(kHeaderSize + pixelBytes + static_cast<qsizetype>(sizeof kFooter));
    if (argb.isNull() || bytes.isNull()) {
        *error = QStringLiteral("not enough memory to write the TGA picture");
        return false;
    }
    char* pixel = bytes.data() + kHeaderSize;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x, pixel += 4) {
            pixel[0] = static_cast<char>(qBlue(row[x]));
            pixel[1] = static_cast<char>(qGreen(row[x]));
            pixel[2] = static_cast<char>(qRed(row[x]));
            pixel[3] = static_cast<char>(qAlpha(row[x]));
        }
    }
    std::memcpy(bytes.data() + kHeaderSize + pixelBytes, kFooter, sizeof kFooter);
    *out = std::move(bytes);
    return true;
}

} // namespace sulcara
