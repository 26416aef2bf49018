/*
 * Zoom arithmetic free of widgets. Each function returns a neutral value on input it cannot use.
 */
#include "zoom_math.h"

#include <algorithm>
#include <cmath>

namespace zoom {

double clampedScale(double scale) {
    // NaN or infinity gives 1, because clamp would pass a NaN through unchanged.
    if (!std::isfinite(scale)) return 1.0;
    return std::clamp(scale, kMinScale, kMaxScale);
}

double roundedZoomFactor(double trackBarValue) {
    // nearbyint rounds halves to even in the default rounding mode.
    return std::nearbyint(trackBarValue * 100.0) / 100.0;
}

double bestFitScale(QSizeF pictureSize, QSizeF viewSize) {
    if (pictureSize.isEmpty() || viewSize.isEmpty()) return 1.0;
    // The smaller ratio is used so that both sides fit: a 1000x500 picture in a 500x500 view gives
    // min(0.5, 1) = 0.5.
    return std::min(viewSize.width() / pictureSize.width(), viewSize.height() / pictureSize.height());
}

double pinchScale(double scale, double viewWidth, double lastDistance, double distance) {
    if (viewWidth <= 0) return scale;
    return (viewWidth + (distance - lastDistance)) / viewWidth * scale;
}

} // namespace zoom
