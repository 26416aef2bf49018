// libtiff's own Group 4 codec as a second opinion on ours, entirely in memory (TIFFClientOpen over a
// byte vector): a stream is wrapped as the single strip of a bilevel "min-is-white" TIFF, so its bit
// 1 is black exactly as in our rasters.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

// A one-strip TIFF file whose strip is the given Group 4 stream, written as it is.
std::vector<unsigned char> tiff_wrap_g4_stream(const std::vector<unsigned char>& stream, int width,
                                               int height);

// The raster of a one-strip Group 4 TIFF as libtiff decodes it (rows padded to whole bytes).
std::optional<std::vector<unsigned char>> tiff_decode_g4_file(const std::vector<unsigned char>& file);

// libtiff's Group 4 coding of a raster: the whole TIFF file, and the bare stream of its strip.
std::vector<unsigned char> tiff_encode_g4_file(const std::vector<unsigned char>& raster, int width,
                                               int height);
std::optional<std::vector<unsigned char>> tiff_raw_strip(const std::vector<unsigned char>& file);

// The same without copies, for timing: decode into the caller's raster buffer, and code into a
// file vector whose capacity is reused.  Both false when libtiff reports an error.
bool tiff_decode_g4_file_into(const unsigned char* file, size_t file_bytes, unsigned char* raster,
                              size_t raster_bytes);
bool tiff_encode_g4_file_into(const unsigned char* raster, size_t raster_bytes, int width, int height,
                              std::vector<unsigned char>& file);
