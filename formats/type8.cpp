// Type-8 data in memory: the light/dark rule, packing a picture into either data form, and back.
#include "type8.h"

#include "grp4.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <new>
#include <vector>

namespace sulcara::type8 {

namespace {

constexpr QRgb kWhite = qRgb(255, 255, 255);
constexpr QRgb kBlack = qRgb(0, 0, 0);

// The sum runs from 0 to 765. Its midpoint is 382.5, so isLight (over 382) and isDark (under 382)
// leave exactly one sum, 382, that is neither.
int shadeSum(QRgb pixel) {
    return qRed(pixel) + qGreen(pixel) + qBlue(pixel);
}

// The bit a pixel gets in the given form.  A pixel exactly between light and dark (sum 382) is 0 in
// both polarities of the uncompressed form; the facsimile form codes "not light" as dark.
bool pixelBit(QRgb pixel, Compression compression, bool invert) {
    // In the uncompressed form a 1 bit is light, or dark when inverted, so a pixel with sum 382
    // gets 0 either way. In the facsimile form a 1 bit is any pixel that is not light, or light
    // when inverted.
    if (compression == Compression::Uncompressed) return invert ? isDark(pixel) : isLight(pixel);
    return invert ? isLight(pixel) : !isLight(pixel);
}

// The colour a bit stands for when reading.
QRgb bitColour(bool bit, Compression compression, bool invert) {
    // This reverses pixelBit. Uncompressed: bit 1 without invert is white. Facsimile: bit 0
    // without invert is white. A pixel that was exactly 382 comes back white in both uncompressed
    // polarities, and black in the facsimile form without invert.
    const bool light = compression == Compression::Uncompressed ? bit != invert : bit == invert;
    return light ? kWhite : kBlack;
}

QString sizeError(int width, int height) {
    return QStringLiteral("Error: a %1 x %2 picture is too large for Type-8 data").arg(width).arg(height);
}

// Pictures from a packed raster: row y starts at byte y * rowBytes; bytes beyond the data are absent
// and their pixels stay white.
QImage pictureFromRaster(const unsigned char* raster, qsizetype rasterBytes, int width, int height,
                         Compression compression, bool invert) {
    QImage picture(width, height, QImage::Format_ARGB32);
    if (picture.isNull()) return picture;
    picture.fill(kWhite);
    const qsizetype rowBytes = grp4_row_bytes(width);
    const QRgb one = bitColour(true, compression, invert);
    const QRgb zero = bitColour(false, compression, invert);
    for (int y = 0; y < height; ++y) {
        // Row starts are computed in qsizetype, because y times rowBytes can exceed an int on
        // large pictures.
        const qsizetype rowStart = y * rowBytes;
        if (rowStart >= rasterBytes) break;
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        // Only the pixels whose byte lies inside the data are set. For example, with width 100 and
        // 5 bytes left from this row's start, 40 pixels are set and the other 60 stay white.
        const int reachable = static_cast<int>(std::min<qsizetype>(width, (rasterBytes - rowStart) * 8));
        for (int x = 0; x < reachable; ++x) {
            // Bits are read most significant first, the same order packPicture writes them.
            const bool bit = (raster[rowStart + x / 8] >> (7 - x % 8)) & 1;
            line[x] = bit ? one : zero;
        }
    }
    return picture;
}

DecodeResult decodeFacsimile(const QByteArray& data, int width, int height, bool invert) {
    std::vector<unsigned char> raster;
    try {
        // Bits the stream does not reach must come out white in either polarity.
        raster.assign(static_cast<size_t>(grp4_raster_bytes(width, height)), invert ? 0xFF : 0x00);
    } catch (const std::bad_alloc&) {
        const QString text = QStringLiteral("Type-8 ANSI/EIA-538-1988 facsimile compression algorithm (FAX "
                                            "Group 4 standard) output_buffer failed.");
        // The failure is printed to stderr and also returned as the error.
        fprintf(stderr, "ERROR: %s\n", qPrintable(text));
        return {QImage(), QStringLiteral("Error: ") + text};
    }
    int rasterBytes = 0;
    const auto coded = reinterpret_cast<const unsigned char*>(data.constData());
    // The decoder takes an int length, so data longer than INT_MAX is passed as only its first
    // INT_MAX bytes.
    const int codedBytes = static_cast<int>(std::min<qsizetype>(data.size(), INT_MAX));
    const int status = grp4deco_grp4decomp(coded, codedBytes, width, height, raster.data(), &rasterBytes);
    if (status != GRP4_OK)
        return {QImage(),
                QStringLiteral("Error: the Group 4 data is corrupt (%1)").arg(grp4_strerror(status))};
    // Only the rasterBytes the decoder reports having produced are read; rows past them stay
    // white, whatever the prefill holds.
    return {pictureFromRaster(raster.data(), rasterBytes, width, height, Compression::Facsimile, invert), {}};
}

} // namespace

// Index 0 is the uncompressed form; any other index names the facsimile form.
QString compressionName(int index) {
    return index == 0 ? QStringLiteral("Uncompressed")
                      : QStringLiteral("ANSI/EIA-538-1988 facsimile compression");
}

bool isLight(QRgb pixel) {
    return shadeSum(pixel) > 382;
}
bool isDark(QRgb pixel) {
    return shadeSum(pixel) < 382;
}

// Every row starts zeroed and only 1 bits are set, so the padding bits after a row's last pixel
// stay 0. The size is not checked here; encodePicture checks grp4_raster_bytes first.
QByteArray packPicture(const QImage& picture, Compression compression, bool invert) {
    if (picture.isNull()) return {};
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    const qsizetype rowBytes = grp4_row_bytes(argb.width());
    QByteArray raster(rowBytes * argb.height(), '\0');
    auto* out = reinterpret_cast<unsigned char*>(raster.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        unsigned char* row = out + y * rowBytes;
        for (int x = 0; x < argb.width(); ++x)
            if (pixelBit(line[x], compression, invert))
                row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    }
    return raster;
}

EncodeResult encodePicture(const QImage& picture, Compression compression, bool invert) {
    // A null or empty picture gets the same message as a missing width or height.
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return {{}, QStringLiteral("Error: Please enter image width and height.")};
    const int width = picture.width();
    const int height = picture.height();
    // A negative raster size means the picture's dimensions are too large for Type-8 data.
    if (grp4_raster_bytes(width, height) < 0) return {{}, sizeError(width, height)};

    QByteArray raster;
    try {
        raster = packPicture(picture, compression, invert);
    } catch (const std::bad_alloc&) {
        return {{}, QStringLiteral("Error: malloc for type8_output_data_stream failed")};
    }
    // The uncompressed form is the packed raster itself.
    if (compression == Compression::Uncompressed) return {raster, {}};

    QByteArray coded;
    try {
        // Room for the worst raster of this size: the stream can never fail to fit.
        coded.resize(grp4comp_max_output_bytes(width, height));
    } catch (const std::bad_alloc&) {
        return {{},
                QStringLiteral("Error: Type-8 ANSI/EIA-538-1988 facsimile compression algorithm (FAX Group 4 "
                               "standard) output_buffer failed.")};
    }
    int codedBytes = 0;
    const int status = grp4comp_grp4comp(
        reinterpret_cast<const unsigned char*>(raster.constData()), static_cast<int>(raster.size()), width,
        height, reinterpret_cast<unsigned char*>(coded.data()), static_cast<int>(coded.size()), &codedBytes);
    if (status != GRP4_OK)
        return {{}, QStringLiteral("Error: Group 4 coding failed (%1)").arg(grp4_strerror(status))};
    // The buffer was sized for the worst case; it is cut down to the bytes actually coded.
    coded.truncate(codedBytes);
    return {coded, {}};
}

DecodeResult decodePicture(const QByteArray& data, int width, int height, Compression compression,
                           bool invert) {
    // These are the same size checks as in encodePicture, done before any allocation.
    if (width <= 0 || height <= 0)
        return {QImage(), QStringLiteral("Error: Please enter image width and height.")};
    if (grp4_raster_bytes(width, height) < 0) return {QImage(), sizeError(width, height)};

    DecodeResult result;
    try {
        if (compression == Compression::Facsimile) {
            result = decodeFacsimile(data, width, height, invert);
        } else {
            const auto raster = reinterpret_cast<const unsigned char*>(data.constData());
            // The data's own size bounds the raster: short data leaves its last rows white, and
            // bytes beyond height times rowBytes are ignored.
            result.picture = pictureFromRaster(raster, data.size(), width, height, compression, invert);
        }
    } catch (const std::bad_alloc&) {
        result.picture = QImage();
    }
    // Every other failure has said what it was; a missing picture is one that did not fit in memory.
    if (result.picture.isNull() && result.error.isEmpty())
        result.error =
            QStringLiteral("Error: not enough memory for a %1 x %2 picture").arg(width).arg(height);
    return result;
}

} // namespace sulcara::type8
