// The resolution a picture's source recorded, carried on the QImage itself.
//
// A QImage always has dots per metre: a reader that finds none leaves a made-up default (72, 96
// or 100 dpi, depending on the screen).  For a print the resolution is data, so a picture counts
// as having one only when the code that decoded it says so (recordResolution); every other
// picture, pasted, drawn or read from a file without one, has none, and is written without one.
#pragma once

#include "wsq_work_state.h" // kDefaultWsqPpi

#include <QImage>

#include <optional>

namespace sulcara {

// Dots per metre across and down, both positive.
struct Resolution {
    int dotsPerMeterX = 0;
    int dotsPerMeterY = 0;

    static Resolution fromPpi(int ppi);
    // Across, in whole pixels per inch (the unit of WSQ and of most scanners).
    int ppi() const;
    // The resolution across is a whole number of pixels per inch, equal down: a scanner's "500".
    bool isWholePpi() const;
    bool operator==(const Resolution&) const = default;
};

// The recorded resolution of the picture; nothing when none is known.
std::optional<Resolution> recordedResolution(const QImage& picture);

// Marks the picture as recorded at the resolution (its dots per metre are set to it).  A value
// that is not positive marks it as having none.
void recordResolution(QImage* picture, Resolution resolution);
void recordResolution(QImage* picture, std::optional<Resolution> resolution);
void recordPpi(QImage* picture, int ppi);
void forgetResolution(QImage* picture);

// The picture as other programs get it (the clipboard): the same pixels, resolution and file
// texts, without the mark this program keeps on it.
QImage withoutPrivateTexts(const QImage& picture);

// The resolution for a WSQ file of the picture: the one asked for when there is one, else the
// picture's own, else 500 ppi.
int ppiForWsq(const QImage& picture, std::optional<int> asked);

} // namespace sulcara
