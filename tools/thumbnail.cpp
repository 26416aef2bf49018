#include "thumbnail.h"

#include "picture_io.h"
#include "resolution.h"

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

QImage thumbnailOf(const QImage& picture, int size) {
    QSize fitted = picture.size();
    if (fitted.width() > size || fitted.height() > size)
        fitted = fitted.scaled(size, size, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    QImage small = fitted == picture.size()
                       ? picture
                       : picture.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    small = small.convertToFormat(QImage::Format_ARGB32);
    if (small.isNull()) return small;
    if (small.size() != picture.size()) forgetResolution(&small); // it is the print's, not the thumbnail's
    return isOpaqueGrey(small) ? small.convertToFormat(QImage::Format_Grayscale8) : small;
}

} // namespace sulcara::convert
