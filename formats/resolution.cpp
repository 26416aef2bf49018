#include "resolution.h"

#include <cmath>
#include <limits>

namespace sulcara {

namespace {

constexpr double kMetresPerInch = 0.0254;

// Set only by the code that decoded the picture.  A file's own text with this name is
// overwritten when the picture is read (recordResolution, forgetResolution), and the
// writers never pass the picture's texts on.
const QString kRecordedKey = QStringLiteral("x-sulcara-resolution-recorded");
const QString kRecorded = QStringLiteral("1");

int roundedToInt(double value) {
    if (!(value > 0) || value >= static_cast<double>(std::numeric_limits<int>::max())) return 0;
    return static_cast<int>(std::lround(value));
}

} // namespace

Resolution Resolution::fromPpi(int ppi) {
    const int dotsPerMeter = roundedToInt(ppi / kMetresPerInch);
    return Resolution{dotsPerMeter, dotsPerMeter};
}

int Resolution::ppi() const {
    return roundedToInt(dotsPerMeterX * kMetresPerInch);
}

bool Resolution::isWholePpi() const {
    return dotsPerMeterX == dotsPerMeterY && ppi() > 0 && fromPpi(ppi()) == *this;
}

std::optional<Resolution> recordedResolution(const QImage& picture) {
    if (picture.isNull() || picture.text(kRecordedKey) != kRecorded) return std::nullopt;
    const Resolution resolution{picture.dotsPerMeterX(), picture.dotsPerMeterY()};
    if (resolution.dotsPerMeterX <= 0 || resolution.dotsPerMeterY <= 0) return std::nullopt;
    return resolution;
}

void recordResolution(QImage* picture, Resolution resolution) {
    if (picture->isNull()) return;
    if (resolution.dotsPerMeterX <= 0 || resolution.dotsPerMeterY <= 0) return forgetResolution(picture);
    picture->setDotsPerMeterX(resolution.dotsPerMeterX);
    picture->setDotsPerMeterY(resolution.dotsPerMeterY);
    picture->setText(kRecordedKey, kRecorded);
}

void recordResolution(QImage* picture, std::optional<Resolution> resolution) {
    if (resolution)
        recordResolution(picture, *resolution);
    else
        forgetResolution(picture);
}

void recordPpi(QImage* picture, int ppi) {
    recordResolution(picture, Resolution::fromPpi(ppi));
}

void forgetResolution(QImage* picture) {
    // QImage has no way to remove a text; an empty one reads as no resolution.
    if (!picture->isNull() && !picture->text(kRecordedKey).isEmpty())
        picture->setText(kRecordedKey, QString());
}

QImage withoutPrivateTexts(const QImage& picture) {
    if (picture.isNull() || !picture.textKeys().contains(kRecordedKey)) return picture;
    // A picture made over the same pixels starts with no texts; copy() gives it pixels of its own.
    QImage clean = QImage(picture.constBits(), picture.width(), picture.height(), picture.bytesPerLine(),
                          picture.format())
                       .copy();
    if (clean.isNull()) return picture; // no memory for the copy: the mark is harmless
    clean.setColorTable(picture.colorTable());
    clean.setDotsPerMeterX(picture.dotsPerMeterX());
    clean.setDotsPerMeterY(picture.dotsPerMeterY());
    for (const QString& key : picture.textKeys())
        if (key != kRecordedKey) clean.setText(key, picture.text(key));
    return clean;
}

int ppiForWsq(const QImage& picture, std::optional<int> asked) {
    if (asked) return *asked;
    const std::optional<Resolution> recorded = recordedResolution(picture);
    if (recorded && recorded->ppi() > 0) return recorded->ppi();
    return kDefaultWsqPpi;
}

} // namespace sulcara
