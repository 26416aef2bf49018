// The arithmetic of the viewer's zoom, apart from any widget.
#pragma once

#include <QSizeF>

namespace zoom {

// The smallest and largest bitmap scale the viewer shows (picture pixels per screen pixel).
inline constexpr double kMinScale = 1.0 / 64;
inline constexpr double kMaxScale = 64.0;

double clampedScale(double scale);

// The zoom factor a track bar value stands for: rounded to two decimals, halves to even.
double roundedZoomFactor(double trackBarValue);

// The largest scale at which a picture of pictureSize device pixels fits into viewSize device pixels;
// 1 when either is empty.
double bestFitScale(QSizeF pictureSize, QSizeF viewSize);

// The pinch rule: spreading the fingers from lastDistance to distance scales the picture as
// enlarging a view of viewWidth pixels by the same number of pixels would.
double pinchScale(double scale, double viewWidth, double lastDistance, double distance);

} // namespace zoom
