/*
 * Places a picture centred on a transparent square canvas whose side is the smallest icon size
 * that holds it. Pictures larger than kLargestIcnsIcon are first scaled down keeping their aspect,
 * and icnsScalingNote uses the same fitting to tell the user about it.
 */
#include "icns_canvas.h"

#include <algorithm>
#include <cstring>

namespace sulcara {

namespace {

// Ascending; the fitted longer side never exceeds the last entry, so the search below always finds
// one.
constexpr int kIconSides[] = {16, 32, 64, 128, 256, 512, kLargestIcnsIcon};

QSize fittedSize(QSize size) {
    return size.width() > kLargestIcnsIcon || size.height() > kLargestIcnsIcon
               ? size.scaled(kLargestIcnsIcon, kLargestIcnsIcon, Qt::KeepAspectRatio).expandedTo(QSize(1, 1))
               : size;
}

} // namespace

QImage icnsCanvas(const QImage& picture) {
    const QSize fitted = fittedSize(picture.size());
    QImage content =
        (fitted == picture.size() ? picture
                                  : picture.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation))
            .convertToFormat(QImage::Format_ARGB32);
    const int longer = std::max(fitted.width(), fitted.height());
    // A 300 x 100 picture has longer side 300 and gets a 512 canvas.
    const int side =
        *std::find_if(std::begin(kIconSides), std::end(kIconSides), [longer](int s) { return s >= longer; });
    QImage canvas(side, side, QImage::Format_ARGB32);
    // A null image here means the memory for it could not be had.
    if (canvas.isNull() || content.isNull()) return QImage();
    canvas.fill(Qt::transparent);
    // For 300 on 512, left is 106; each ARGB32 pixel is 4 bytes, hence the offsets in the copy.
    const int left = (side - content.width()) / 2, top = (side - content.height()) / 2;
    for (int y = 0; y < content.height(); ++y) {
        std::memcpy(canvas.scanLine(top + y) + static_cast<std::size_t>(left) * 4, content.constScanLine(y),
                    static_cast<std::size_t>(content.width()) * 4);
    }
    return canvas;
}

QString icnsScalingNote(QSize size) {
    const QSize fitted = fittedSize(size);
    if (fitted == size) return QString();
    return QStringLiteral("The picture was scaled down from %1 x %2 to %3 x %4 to fit the largest ICNS "
                          "icon (%5 x %5).")
        .arg(size.width())
        .arg(size.height())
        .arg(fitted.width())
        .arg(fitted.height())
        .arg(kLargestIcnsIcon);
}

} // namespace sulcara
