#include "wsq_frame_scan.h"

namespace sulcara {

namespace {

constexpr unsigned kStartOfImage = 0xFFA0;
constexpr unsigned kStartOfFrame = 0xFFA2;
constexpr unsigned kTransformTable = 0xFFA4;
constexpr unsigned kQuantizationTable = 0xFFA5;
constexpr unsigned kHuffmanTable = 0xFFA6;
constexpr unsigned kComment = 0xFFA8;

// Segment length, black, white, height, width: the frame header's fields up to the size.
constexpr std::size_t kFrameFieldsUpToSize = 2 + 1 + 1 + 2 + 2;

unsigned bigEndian16(const unsigned char* at) {
    return (unsigned{at[0]} << 8) | at[1];
}

bool mayPrecedeFrame(unsigned marker) {
    return marker == kTransformTable || marker == kQuantizationTable || marker == kHuffmanTable ||
           marker == kComment;
}

} // namespace

bool looksLikeWsq(const unsigned char* bytes, std::size_t length) {
    if (length < 4 || bigEndian16(bytes) != kStartOfImage) return false;
    const unsigned next = bigEndian16(bytes + 2);
    return next == kStartOfFrame || mayPrecedeFrame(next);
}

FrameScan scanWsqFrameSize(const unsigned char* bytes, std::size_t length, int* width, int* height) {
    if (length < 2) return FrameScan::NeedMore;
    if (bigEndian16(bytes) != kStartOfImage) return FrameScan::NotWsq;
    std::size_t at = 2;
    // Every segment is at least four bytes (marker and length), so the walk always ends.
    while (length - at >= 2) {
        const unsigned marker = bigEndian16(bytes + at);
        at += 2;
        if (marker == kStartOfFrame) {
            if (length - at < kFrameFieldsUpToSize) return FrameScan::NeedMore;
            *height = static_cast<int>(bigEndian16(bytes + at + 4));
            *width = static_cast<int>(bigEndian16(bytes + at + 6));
            return FrameScan::Found;
        }
        if (!mayPrecedeFrame(marker)) return FrameScan::NotWsq;
        if (length - at < 2) return FrameScan::NeedMore;
        const unsigned segmentLength = bigEndian16(bytes + at);
        if (segmentLength < 2) return FrameScan::NotWsq; // the length counts its own two bytes
        if (length - at < segmentLength) return FrameScan::NeedMore;
        at += segmentLength;
    }
    return FrameScan::NeedMore;
}

} // namespace sulcara
