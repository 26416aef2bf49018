// An icon file holds square icons of a few standard sizes.  A print is put on such a square as it
// is, never stretched: centred on a transparent square of the smallest standard side that holds
// it, and scaled down (keeping its proportions) only when it is larger than the largest icon.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace sulcara {

inline constexpr int kLargestIcnsIcon = 1024;

// The square icon picture for an ICNS file (ARGB32; null when there is no memory for it).
QImage icnsCanvas(const QImage& picture);

// What the user is told when a picture of this size has to be scaled down for an icon file; ""
// when it fits as it is.
QString icnsScalingNote(QSize size);

} // namespace sulcara
