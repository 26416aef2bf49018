// Binary grey maps (PGM, "P5"): 8-bit grey rasters as the converter and the certification runs
// exchange them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace sulcara {

struct GreyRaster {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels; // width x height, row-major, top row first
};

// Largest picture a PGM header may announce before we refuse it.
inline constexpr long long kPgmMaxPixels = 200LL * 1000 * 1000;

// Reads a binary grey map: "P5", width, height and a maximum value of at most 255, separated by
// white space (comment lines allowed), one white-space byte, then width x height pixel bytes.
// Pixels are scaled to 0..255 when the maximum value is below 255.  False with a message naming
// what is wrong when the bytes are not such a file.
bool parsePgm(const unsigned char* data, size_t size, GreyRaster* out, std::string* error);

// Reads a grey map the way the certification runs exchange them: the first line is skipped
// unchecked; the second line, split at its first space, gives width and height (each read like
// atoi: leading white space, an optional sign, digits up to the first non-digit, 0 when there
// are none; no space at all gives 0 x 0); the third line is skipped unchecked; the pixels follow.
// Bytes after width x height pixels are ignored.  Refused with a reason: a header cut short, a
// second line longer than kCertificationPgmLineLimit bytes or a width or height text longer than
// kCertificationPgmNumberLimit characters, a size of no pixels or beyond the WSQ codec's limit,
// and fewer pixel bytes than width x height.  Nothing is read past size.
inline constexpr size_t kCertificationPgmLineLimit = 255;
inline constexpr size_t kCertificationPgmNumberLimit = 127;
bool parseCertificationPgm(const unsigned char* data, size_t size, GreyRaster* out, std::string* reason);

// The file: pgmHeader, "P5\n<width> <height>\n255\n", and the pixels, nothing else.
std::string pgmHeader(int width, int height);
std::vector<unsigned char> encodePgm(const unsigned char* grey, int width, int height);

} // namespace sulcara
