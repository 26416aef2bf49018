// Uncompressed TGA 2.0, top row first: 8-bit grey (type 3) for a grey print, else 32-bit true
// colour with its alpha channel.  Readers that take only uncompressed files ending in the 2.0
// footer are common, so no run-length coding and the footer.
#include "picture_io.h"
#include "raster_writers.h"

#include <cstring>

namespace sulcara {

namespace {

constexpr int kTgaMaxSide = 65535;
constexpr int kHeaderSize = 18;
constexpr char kTrueColour = 2;
constexpr char kGrey = 3;
constexpr char kTopLeftOrigin = 0x20;
constexpr char kEightAlphaBits = 0x08;

// No extension or developer area, then the signature with its dot and terminating zero.
constexpr char kFooter[] = "\0\0\0\0\0\0\0\0TRUEVISION-XFILE."; // 26 bytes with the final zero

void putLittle16(char* at, int value) {
    at[0] = static_cast<char>(value & 0xFF);
    at[1] = static_cast<char>((value >> 8) & 0xFF);
}

QByteArray tgaHeader(int width, int height, bool grey) {
    QByteArray header(kHeaderSize, '\0');
    header[2] = grey ? kGrey : kTrueColour;
    putLittle16(header.data() + 12, width);
    putLittle16(header.data() + 14, height);
    header[16] = grey ? 8 : 32;
    header[17] = grey ? kTopLeftOrigin : kTopLeftOrigin | kEightAlphaBits;
    return header;
}

void putColourPixels(const QImage& argb, char* pixel) {
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x, pixel += 4) {
            pixel[0] = static_cast<char>(qBlue(row[x]));
            pixel[1] = static_cast<char>(qGreen(row[x]));
            pixel[2] = static_cast<char>(qRed(row[x]));
            pixel[3] = static_cast<char>(qAlpha(row[x]));
        }
    }
}

void putGreyPixels(const QImage& argb, char* pixel) {
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            *pixel++ = static_cast<char>(qRed(row[x]));
    }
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
    if (argb.isNull()) {
        *error = QStringLiteral("not enough memory to write the TGA picture");
        return false;
    }
    const bool grey = isOpaqueGrey(argb);
    QByteArray bytes = tgaHeader(argb.width(), argb.height(), grey);
    const qsizetype pixelBytes = static_cast<qsizetype>(argb.width()) * argb.height() * (grey ? 1 : 4);
    bytes.resize(kHeaderSize + pixelBytes + static_cast<qsizetype>(sizeof kFooter));
    if (bytes.isNull()) {
        *error = QStringLiteral("not enough memory to write the TGA picture");
        return false;
    }
    if (grey)
        putGreyPixels(argb, bytes.data() + kHeaderSize);
    else
        putColourPixels(argb, bytes.data() + kHeaderSize);
    std::memcpy(bytes.data() + kHeaderSize + pixelBytes, kFooter, sizeof kFooter);
    *out = std::move(bytes);
    return true;
}

} // namespace sulcara
