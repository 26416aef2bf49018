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

// The file: "P5\n<width> <height>\n255\n" and the pixels, nothing else.
std::vector<unsigned char> encodePgm(const unsigned char* grey, int width, int height);

} // namespace sulcara
