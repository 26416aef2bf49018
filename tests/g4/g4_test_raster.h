// Bilevel rasters for the Group 4 tests and benchmarks, in the codec's layout (1 = black, rows padded
// to whole bytes), and the generators that make them.  No test framework here: the benchmark uses it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TestRaster {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> bits;

    TestRaster() = default;
    TestRaster(int raster_width, int raster_height);

    int row_bytes() const { return (width + 7) / 8; }
    bool pixel(int x, int y) const;
    void set(int x, int y, bool black);
    // Fills a row from a list of colour changes (first pixel white; each change flips the colour).
    void set_row(int y, const std::vector<int>& changes);
    bool operator==(const TestRaster& other) const = default;
};

// Pixel layouts worth coding: every generator is deterministic for a given seed.
TestRaster filled_raster(int width, int height, bool black);
TestRaster noise_raster(int width, int height, uint32_t seed, int percent_black);
TestRaster checkerboard_raster(int width, int height);
TestRaster stripes_raster(int width, int height);
// Rows of random runs (1..max_run pixels) where each row mostly follows the one above with small
// shifts, as scanned strokes do; max_run beyond 2560 gives runs that need several make-up codes.
TestRaster runs_raster(int width, int height, uint32_t seed, int max_run);
// A few thick pen strokes on white, like a scanned signature.
TestRaster signature_like_raster(int width, int height, uint32_t seed);
// Lines of small glyph-like strokes on white, like a scanned page of text.
TestRaster page_like_raster(int width, int height, uint32_t seed);

// The end-of-block code as a bit string, and a bit string repeated.
inline const std::string kEofb = "000000000001 000000000001";
inline std::string repeat(const std::string& bits, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += bits;
    return out;
}

// A packed byte string from "0"/"1" characters (other characters are skipped), completed with 0 bits.
std::vector<unsigned char> pack_bit_string(const std::string& bits);

// Our codec, with the capacity that always suffices.  Return an empty result on a codec error.
std::vector<unsigned char> grp4_encode(const TestRaster& raster);
int grp4_decode(const std::vector<unsigned char>& stream, TestRaster& raster);
