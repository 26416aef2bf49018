// Small pictures made by the tests themselves and ways to compare them.
#pragma once

#include <QImage>

#include <cstdlib>

namespace sulcara::testing {

// A smooth colour gradient with a dark diagonal and a bright block, so that flips, transposes and
// channel swaps all show; at most 256 distinct colours when `fewColours` is set.
inline QImage makePicture(int width, int height, bool fewColours = false) {
    QImage picture(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int r = 40 + 180 * x / std::max(1, width - 1);
            int g = 30 + 200 * y / std::max(1, height - 1);
            int b = 200 - 150 * (x + y) / std::max(1, width + height - 2);
            if (fewColours) r &= 0xE0, g &= 0xE0, b &= 0xC0;
            if (x == y) r = g = b = 10;
            if (x > width * 3 / 4 && y < height / 4) r = g = b = 250;
            picture.setPixel(x, y, qRgba(r, g, b, 255));
        }
    }
    return picture;
}

struct Difference {
    double meanAbs = 0;
    int maxAbs = 0;
};

// Over R, G and B of every pixel; pictures of different sizes differ by 255.
inline Difference compareRgb(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) return {255, 255};
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    Difference difference;
    long long total = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row), q = y.pixel(column, row);
            for (int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) {
                total += std::abs(d);
                difference.maxAbs = std::max(difference.maxAbs, std::abs(d));
            }
        }
    }
    difference.meanAbs = static_cast<double>(total) / (3.0 * x.width() * x.height());
    return difference;
}

// The PNG file with a text chunk whose check sum is wrong put after its header: libpng warns about
// it (and Qt's reader passes the warning on) while the picture still opens.
inline QByteArray withBrokenTextChunk(QByteArray png) {
    constexpr qsizetype kAfterHeader = 8 + 25; // signature, then the IHDR chunk
    if (png.size() < kAfterHeader) return {};
    const QByteArray text("Comment\0scanned", 15);
    QByteArray chunk(4, '\0');
    chunk[3] = static_cast<char>(text.size());
    chunk += "tEXt" + text + QByteArray("\xde\xad\xbe\xef", 4);
    return png.insert(kAfterHeader, chunk);
}

inline bool allOpaque(const QImage& picture) {
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(picture.pixel(x, y)) != 255) return false;
    return true;
}

} // namespace sulcara::testing
