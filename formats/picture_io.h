// Pictures to and from the bytes of the ten file types, without any window: short forms of the
// work state's open and save (picture_pipeline.h) for callers that keep no state between files.
#pragma once

#include "pgm.h"
#include "picture_pipeline.h"
#include "wsq_work_state.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <vector>

namespace sulcara {

// (R + G + B) / 3 per pixel, remainder dropped, alpha ignored; row-major, top row first (a
// Format_Grayscale8 picture's own bytes, which are the same thing).  Throws
// std::bad_alloc when memory runs out.
std::vector<unsigned char> greyRaster(const QImage& picture);

// An opaque ARGB32 grey picture of a grey raster (width x height bytes).
QImage pictureFromGrey(const unsigned char* grey, int width, int height);

// Every pixel has R = G = B and full alpha: the picture loses nothing as 8-bit grey.
bool isOpaqueGrey(const QImage& picture);

// The picture as Format_Grayscale8, each pixel its red value (exact for an opaque grey picture),
// with no texts, dots per metre or other metadata of its own.  Null when memory runs out.
QImage bareGreyPicture(const QImage& picture);

// Every format's bytes for the picture (WSQ through the codec with the grey raster).  Running out
// of memory, here or in a library, is a failure like any other.
bool encodePicture(const QImage& picture, FileType type, const WsqSaveOptions& wsq, QByteArray* out,
                   QString* error);

struct DecodedPicture {
    QImage picture;
    bool isWsq = false;
    int width = 0, height = 0, ppi = 0;
    QByteArray comment;
};

// Decodes bytes by extension (any case): .wsq (codec), .jp2/.jpf/.jpc/.j2k/.j2c (JPEG 2000 adapter,
// JP2 or code stream by content), the rest through the image readers (image_readers.h) from
// memory.  False with a clear message when the bytes cannot be decoded.
bool decodePicture(const QByteArray& bytes, const QString& extensionWithDot, DecodedPicture* out,
                   QString* error);

// The save without the window: forces the type's extension on path, encodes, and writes the file
// complete or not at all (an existing file stays as it was when anything fails).  *writtenPath
// (may be null) receives the name written.
bool savePictureToFile(const QImage& picture, const QString& path, FileType type, const WsqSaveOptions& wsq,
                       QString* writtenPath, QString* error);

// Reads the whole file and decodes it by the extension of its name.
bool loadPictureFromFile(const QString& path, DecodedPicture* out, QString* error);

// The information line texts of the open pipeline.
QString sizeInfoLine(int width, int height);
QString wsqInfoLine(int width, int height, int ppi, const QByteArray& comment);

} // namespace sulcara
