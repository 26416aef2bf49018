/*
 * Builds grey test pictures for the benchmarks: a seeded synthetic ridge pattern, the sample
 * prints read from the test data folder, and a square card tiling those prints in rows.
 * fingerprint_card falls back to one 800 x 750 synthetic picture when no sample loads, then copies
 * prints left to right while cycling through the list, clipping at the edges and leaving unused
 * area white.
 */
#include "card.h"

#include <QDir>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "picture_io.h"

namespace bench {

GreyPicture synthetic_ridges(int w, int h) {
    GreyPicture g{"synthetic_" + std::to_string(w) + "x" + std::to_string(h), w, h,
                  std::vector<unsigned char>(static_cast<size_t>(w) * h)};
    // Fixed seed, so the noise and the whole picture are the same on every run.
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> noise(-8, 8);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const double r = std::hypot(x - w / 2.0, y - h / 2.0);
            const double v = 128 + 90 * std::sin(r / 3.2 + 0.4 * std::sin(x / 37.0)) + noise(rng);
            g.pixels[static_cast<size_t>(y) * w + x] =
                static_cast<unsigned char>(std::fmax(0, std::fmin(255, v)));
        }
    return g;
}

std::vector<GreyPicture> sample_prints() {
    std::vector<GreyPicture> out;
    const QDir dir(QStringLiteral(SULCARA_TESTDATA_DIR "/fingerprints"));
    for (const QString& name : dir.entryList({"*.tif", "*.bmp"}, QDir::Files, QDir::Name)) {
        const QImage img(dir.filePath(name));
        if (img.isNull()) continue;
        out.push_back({name.toStdString(), img.width(), img.height(), sulcara::greyRaster(img)});
    }
    return out;
}

GreyPicture fingerprint_card(int side) {
    std::vector<GreyPicture> prints = sample_prints();
    if (prints.empty()) prints.push_back(synthetic_ridges(800, 750));
    GreyPicture card{"card_" + std::to_string(side), side, side,
                     std::vector<unsigned char>(static_cast<size_t>(side) * side, 255)};
    int x = 0, y = 0, row_height = 0;
    for (size_t i = 0; y < side; i = (i + 1) % prints.size()) {
        const GreyPicture& p = prints[i];
        // The x > 0 test lets a print wider than the card start a shelf at x 0 and be clipped
        // instead of opening empty shelves; e.g. side 2000, x 1600 and width 800 move to the next
        // shelf.
        if (x > 0 && x + p.w > side) { // next shelf
            y += row_height;
            x = row_height = 0;
            if (y >= side) break;
        }
        const int cw = std::min(p.w, side - x), ch = std::min(p.h, side - y);
        for (int r = 0; r < ch; r++)
            std::memcpy(&card.pixels[static_cast<size_t>(y + r) * side + x],
                        &p.pixels[static_cast<size_t>(r) * p.w], static_cast<size_t>(cw));
        // x advances by the full width even when the print was clipped, so the next print starts a
        // new shelf.
        x += p.w;
        row_height = std::max(row_height, p.h);
    }
    return card;
}

} // namespace bench
