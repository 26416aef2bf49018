// Encoders for the two raster formats Qt reads but does not write.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace sulcara {

// A GIF87a/89a file of the picture (alpha dropped), through giflib.
bool encodeGif(const QImage& picture, QByteArray* out, QString* error);

// An uncompressed 32-bit TGA file of the picture, top row first.
bool encodeTga(const QImage& picture, QByteArray* out, QString* error);

} // namespace sulcara
