// Encoders of the formats other than WSQ (inside formats/ only; everyone else saves through the
// work state of picture_pipeline.h).
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include "file_types.h"

namespace sulcara {

// A GIF87a/89a file of the picture (alpha dropped), through giflib.
bool encodeGif(const QImage& picture, QByteArray* out, QString* error);

// An uncompressed TGA file of the picture, top row first: 8-bit grey for an opaque grey picture,
// else 32-bit colour with alpha.
bool encodeTga(const QImage& picture, QByteArray* out, QString* error);

// A Deflate-compressed TIFF file of the picture: 8-bit grey for an opaque grey picture, else RGB,
// or RGBA when a pixel is not opaque; with the picture's recorded resolution, or unit "none".
bool encodeTiff(const QImage& picture, QByteArray* out, QString* error);

// The bytes of the picture in any type but WSQ.
bool encodeWithoutWsq(const QImage& picture, FileType type, QByteArray* out, QString* error);

} // namespace sulcara
