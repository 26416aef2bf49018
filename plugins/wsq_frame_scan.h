// The size of a WSQ picture from the segments before its first coded block, without decoding:
// lets a viewer know (and refuse) a picture's size before any pixel memory is spent.
#pragma once

#include <cstddef>

namespace sulcara {

enum class FrameScan {
    Found,    // *width and *height hold the frame header's size
    NeedMore, // the bytes end before the frame header is complete
    NotWsq,   // the bytes cannot be the start of a WSQ file
};

// Walks start-of-image, then table and comment segments by their lengths, up to the frame header.
// Nothing beyond `length` bytes is read.
FrameScan scanWsqFrameSize(const unsigned char* bytes, std::size_t length, int* width, int* height);

// Whether the bytes open like a WSQ file: the start-of-image marker followed by a table, comment or
// frame marker (the four bytes any WSQ file begins with).
bool looksLikeWsq(const unsigned char* bytes, std::size_t length);

} // namespace sulcara
