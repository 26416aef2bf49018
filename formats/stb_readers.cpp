// stb_image, built here with only its TGA and BMP decoders, reading only from memory (its header
// is a system include, so its own code is compiled without our warnings).
#include "stb_readers.h"

#include <QtEndian>

#include <climits>
#include <cstdlib>
#include <memory>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 65535
#include <stb_image.h>

namespace sulcara {

namespace {

struct StbFree {
    void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

const stbi_uc* bytesOf(const QByteArray& bytes) {
    return reinterpret_cast<const stbi_uc*>(bytes.constData());
}

// RGBA bytes from stb as an ARGB32 picture; opaque when the file's alpha means nothing.
QImage pictureOfRgba(const stbi_uc* rgba, int width, int height, bool opaque) {
    QImage picture(width, height, QImage::Format_ARGB32);
    if (picture.isNull()) return picture;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        const stbi_uc* p = rgba + static_cast<std::size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x, p += 4)
            row[x] = qRgba(p[0], p[1], p[2], opaque ? 255 : p[3]);
    }
    return picture;
}

QImage decodeWithStb(const QByteArray& bytes, bool opaque, const char* kind, QString* error) {
    if (bytes.size() > INT_MAX) {
        *error = QStringLiteral("the %1 file is too large").arg(QLatin1String(kind));
        return QImage();
    }
    const int length = static_cast<int>(bytes.size());
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(bytesOf(bytes), length, &width, &height, &channels)) {
        *error = QStringLiteral("not a %1 picture this program reads (%2)")
                     .arg(QLatin1String(kind), QLatin1String(stbi_failure_reason()));
        return QImage();
    }
    if (static_cast<long long>(width) * height > kStbLargestPicturePixels) {
        *error = QStringLiteral("the %1 picture is too large (%2 x %3)")
                     .arg(QLatin1String(kind))
                     .arg(width)
                     .arg(height);
        return QImage();
    }
    std::unique_ptr<stbi_uc, StbFree> rgba(
        stbi_load_from_memory(bytesOf(bytes), length, &width, &height, &channels, 4));
    if (!rgba) {
        *error = QStringLiteral("cannot decode the %1 picture (%2)")
                     .arg(QLatin1String(kind), QLatin1String(stbi_failure_reason()));
        return QImage();
    }
    QImage picture = pictureOfRgba(rgba.get(), width, height, opaque);
    if (picture.isNull())
        *error = QStringLiteral("not enough memory for a %1 x %2 picture").arg(width).arg(height);
    return picture;
}

constexpr qsizetype kTgaHeaderSize = 18;
constexpr qsizetype kBmpHeadersToBitDepth = 14 + 16; // file header, info header to its bit depth

// A 32-bit true-colour TGA whose descriptor counts no attribute bits keeps no alpha in its fourth
// byte (often zero): it is shown opaque, as its writer meant.
bool tgaAlphaMeansNothing(const QByteArray& bytes) {
    if (bytes.size() < kTgaHeaderSize) return false;
    const int imageType = static_cast<unsigned char>(bytes[2]);
    const int bitsPerPixel = static_cast<unsigned char>(bytes[16]);
    const int attributeBits = static_cast<unsigned char>(bytes[17]) & 0x0F;
    return (imageType == 2 || imageType == 10) && bitsPerPixel == 32 && attributeBits == 0;
}

// Whether the bytes after the header can hold as many pixels as the header says: at most a run
// of 128 pixels per packet of one count byte and one pixel when run-length coded, else one pixel
// per pixel's bytes.  The decoder would otherwise make up the rest of a cut file (and a file of a
// few dozen bytes could ask for a picture of millions of pixels that way).
bool tgaDataCanHoldPicture(const QByteArray& bytes) {
    if (bytes.size() < kTgaHeaderSize) return false; // not even the header
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const int imageType = p[2];
    const long long mapBytes =
        (imageType == 1 || imageType == 9) ? qFromLittleEndian<quint16>(p + 5) * ((p[7] + 7LL) / 8) : 0;
    const long long data = bytes.size() - kTgaHeaderSize - p[0] - mapBytes;
    const long long pixelBytes = (p[16] + 7LL) / 8;
    const long long pixels =
        static_cast<long long>(qFromLittleEndian<quint16>(p + 12)) * qFromLittleEndian<quint16>(p + 14);
    if (pixelBytes == 0 || pixels == 0) return true; // left to the decoder's own checks
    const long long most = imageType >= 9 ? (data / (1 + pixelBytes) + 1) * 128 : data / pixelBytes;
    return pixels <= most;
}

// The same for an uncompressed BMP: from the header's pixel offset, every row padded to four
// bytes but the last, whose padding a writer may leave off.
bool bmpDataCanHoldPicture(const QByteArray& bytes) {
    if (bytes.size() < kBmpHeadersToBitDepth) return false;
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const long long offset = qFromLittleEndian<quint32>(p + 10);
    const long long width = qFromLittleEndian<qint32>(p + 18);
    const long long height = std::llabs(qFromLittleEndian<qint32>(p + 22));
    const long long bitsPerPixel = qFromLittleEndian<quint16>(p + 28);
    if (width <= 0 || height == 0 || width > STBI_MAX_DIMENSIONS || height > STBI_MAX_DIMENSIONS ||
        bitsPerPixel == 0)
        return true; // left to the decoder's own checks
    const long long rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
    const long long needed = rowBytes * (height - 1) + (width * bitsPerPixel + 7) / 8;
    return offset <= bytes.size() && needed <= bytes.size() - offset;
}

QImage endsBeforeItsPicture(const char* kind, QString* error) {
    *error = QStringLiteral("the %1 file ends before its picture does").arg(QLatin1String(kind));
    return QImage();
}

} // namespace

QImage readTga(const QByteArray& bytes, QString* error) {
    // A TGA file never starts with "BM" (its second byte, the colour map type, is 0 or 1); the
    // decoder underneath would take such bytes for a BMP file.
    if (bytes.startsWith("BM")) {
        *error = QStringLiteral("not a TGA picture this program reads (a BMP file)");
        return QImage();
    }
    if (!tgaDataCanHoldPicture(bytes)) return endsBeforeItsPicture("TGA", error);
    return decodeWithStb(bytes, tgaAlphaMeansNothing(bytes), "TGA", error);
}

bool isSixteenBitBmp(const QByteArray& bytes) {
    if (bytes.size() < kBmpHeadersToBitDepth || !bytes.startsWith("BM")) return false;
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const quint32 infoHeaderSize = qFromLittleEndian<quint32>(p + 14);
    return infoHeaderSize >= 40 && qFromLittleEndian<quint16>(p + 28) == 16;
}

QImage readSixteenBitBmp(const QByteArray& bytes, QString* error) {
    if (!bmpDataCanHoldPicture(bytes)) return endsBeforeItsPicture("BMP", error);
    return decodeWithStb(bytes, false, "BMP", error);
}

} // namespace sulcara
