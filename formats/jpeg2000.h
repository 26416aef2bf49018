// JPEG 2000 (JP2 file or bare code stream) to and from a QImage, all in memory, on OpenJPEG.
#pragma once

#include <QImage>

#include <string>

// Decodes a complete JP2 file (format "jp2") or code stream ("jpc") into bitmap, as opaque ARGB32.
// Grey and RGB images with full-size components of any depth, unsigned or signed, are accepted
// (samples are mapped onto 0..255 by their range); anything else is refused.  A JP2 file's
// resolution box becomes the bitmap's dots per metre.
// Returns 0 when the bitmap was replaced, -1 on any failure (the bitmap is then left untouched).
int ReadJPEG2000ImageFromMemory(const unsigned char* data, int length, QImage& bitmap, const char* format);

// Encodes bitmap as three 8-bit sRGB components (alpha dropped) into a new malloc'd buffer.
// Returns 0 on success, -1 when nothing could be set up (*out null, *outLength 0), -2 when the
// encoder failed (whatever it produced is still handed back).  The caller free()s *out.
int WriteJPEG2000ImageToMemory(const QImage& bitmap, unsigned char** out, int* outLength, const char* format);

namespace sulcara {

// The target rate the writer uses for a width x height picture: the fraction of the raw size.
double jpeg2000Rate(int width, int height);

// Why the last read or write on this thread failed, in a few words ("" after a success).
std::string lastJpeg2000Error();

// The most samples (all components together) the reader lets the library allocate; a header
// asking for more is refused before decoding.  The default allows a 100-megapixel RGB picture.
inline constexpr long long kJpeg2000DefaultMaxSamples = 3LL * 100 * 1000 * 1000;
void setJpeg2000MaxSamples(long long maxSamples);

} // namespace sulcara
