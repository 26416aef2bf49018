// Thumbnails for file managers: a small picture of a file that was handed over by its content
// type, whatever its name.
#pragma once

#include <QByteArray>
#include <QImage>

namespace sulcara::convert {

// True when the bytes begin as every WSQ file does: the start-of-image marker followed by a
// table, frame or comment marker.
bool looksLikeWsq(const QByteArray& bytes);

// The picture scaled smoothly to fit in size x size with its aspect kept, never enlarged, and at
// least one pixel each way.  An opaque grey picture comes back as 8-bit grey, which makes a
// smaller PNG.  A null picture when memory runs out.
QImage thumbnailOf(const QImage& picture, int size);

} // namespace sulcara::convert
