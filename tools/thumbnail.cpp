#include "thumbnail.h"

#include <algorithm>
#include <array>

namespace sulcara::convert {

bool looksLikeWsq(const QByteArray& bytes) {
    // What the decoder accepts right after the start of the image: a transform, quantization or
    // Huffman table, the frame header, or a comment.
    static constexpr std::array<unsigned char, 5> kSecondMarkers = {0xA2, 0xA4, 0xA5, 0xA6, 0xA8};
    if (bytes.size() < 4) return false;
    const auto byte = [&](int i) { return static_cast<unsigned char>(bytes[i]); };
    return byte(0) == 0xFF && byte(1) == 0xA0 && byte(2) == 0xFF &&
           std::find(kSecondMarkers.begin(), kSecondMarkers.end(), byte(3)) != kSecondMarkers.end();
}

namespace {

bool isOpaqueGrey(const QImage& argb) {
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(row[x]) != 255 || !qIsGray(row[x])) return false;
        }
    }
    return true;
}

} // namespace

QImage thumbnailOf(const QImage& picture, int size) {
    QSize fitted = picture.size();
    if (fitted.width() > size || fitted.height() > size)
        fitted = fitted.scaled(size, size, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    QImage small = fitted == picture.size()
                       ? picture
                       : picture.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    small = small.convertToFormat(QImage::Format_ARGB32);
    if (small.isNull()) return small;
    return isOpaqueGrey(small) ? small.convertToFormat(QImage::Format_Grayscale8) : small;
}

} // namespace sulcara::convert
