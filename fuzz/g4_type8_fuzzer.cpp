// Any bytes as a Type-8 data file and as its side file.  The last five bytes choose the open: width
// and height (two little-endian 16-bit numbers, each modulo 1024, plus 1) and a flag byte (bit 0:
// facsimile, bit 1: invert).  A read gives a picture of exactly that size in pure black and white,
// or no picture and an error text; never both, never neither.
#include "grp4.h"
#include "type8.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr int kMaxSide = 1024;

void quiet(const char*, void*) {}

void check_picture(const sulcara::type8::DecodeResult& result, int width, int height) {
    if (result.picture.isNull() == result.error.isEmpty()) std::abort();
    if (result.picture.isNull()) {
        if (!result.error.startsWith(QStringLiteral("Error: "))) std::abort();
        return;
    }
    if (result.picture.width() != width || result.picture.height() != height) std::abort();
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(result.picture.constScanLine(y));
        for (int x = 0; x < width; ++x)
            if (line[x] != 0xFF000000u && line[x] != 0xFFFFFFFFu) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5 || size > (1u << 20)) return 0;
    grp4_set_diagnostic_sink(quiet, nullptr);
    const uint8_t* tail = data + size - 5;
    const int width = 1 + (tail[0] | tail[1] << 8) % kMaxSide;
    const int height = 1 + (tail[2] | tail[3] << 8) % kMaxSide;
    const auto compression = (tail[4] & 1) != 0 ? sulcara::type8::Compression::Facsimile
                                                : sulcara::type8::Compression::Uncompressed;
    const bool invert = (tail[4] & 2) != 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size - 5));

    check_picture(sulcara::type8::decodePicture(bytes, width, height, compression, invert), width, height);

    const sulcara::type8::SideFileResult side = sulcara::type8::parseSideFile(QString::fromLatin1(bytes));
    if (side.error.isEmpty() && (side.side.width <= 0 || side.side.height <= 0 ||
                                 (side.side.compression != 0 && side.side.compression != 1)))
        std::abort();
    return 0;
}
