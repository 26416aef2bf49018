// The TGA files and the 16-bit BMP files that Qt's readers get wrong, through stb_image.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace sulcara {

// Any TGA file (true-colour, grey or colour-mapped, plain or run-length coded, either origin) as
// ARGB32.  A null picture with *error when the bytes are no TGA this reader takes.
QImage readTga(const QByteArray& bytes, QString* error);

// True for a BMP file of 16 bits per pixel (5-5-5, 5-6-5 or other channel masks).
bool isSixteenBitBmp(const QByteArray& bytes);

// Such a BMP as ARGB32, each channel widened to 8 bits by repeating its top bits (a 5-bit 31 is
// 255, not 248).  A null picture with *error when it cannot be read.
QImage readSixteenBitBmp(const QByteArray& bytes, QString* error);

// The most pixels either reader decodes (4 bytes each), as for Qt's readers.
inline constexpr long long kStbLargestPicturePixels = 256LL * 1024 * 1024 / 4;

} // namespace sulcara
