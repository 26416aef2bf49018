// Every input is read both as a JP2 file and as a bare code stream.  A successful read must give
// an opaque picture; a refused one must leave the bitmap as it was.
//
// OpenJPEG itself is not instrumented, so coverage alone cannot tell the fuzzer that an input
// reached a new part of the decoder.  The library's error text and the shape of a decoded picture
// are fed back as extra counters instead, which keeps inputs that fail (or succeed) differently.
#include "jpeg2000.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

// Enough for any picture a seed grows into, small enough to stay far below the fuzzer's memory limit.
constexpr long long kFuzzMaxSamples = 4LL * 1000 * 1000;

constexpr size_t kOutcomeCounters = 1 << 14;
__attribute__((section("__libfuzzer_extra_counters"))) uint8_t outcomeCounters[kOutcomeCounters];

void countOutcome(const std::string& outcome) {
    uint8_t& counter = outcomeCounters[std::hash<std::string>{}(outcome) % kOutcomeCounters];
    if (counter < 255) ++counter;
}

// Numbers in the library's texts (offsets, sizes, markers, tile indices) would make every input
// look new: only the words before the first number count.
std::string withoutNumbers(std::string text) {
    text.resize(std::min(text.size(), text.find_first_of("0123456789(")));
    return text;
}

int sizeClass(int side) {
    return side < 4 ? side : 4 + (side >= 16) + (side >= 256);
}

void readAs(const uint8_t* data, size_t size, const char* format) {
    QImage bitmap(2, 2, QImage::Format_ARGB32);
    bitmap.fill(0x12345678u);
    const QImage before = bitmap;
    const int status = ReadJPEG2000ImageFromMemory(data, static_cast<int>(size), bitmap, format);
    if (status != 0) {
        if (bitmap != before) std::abort();
        countOutcome(std::string(format) + withoutNumbers(sulcara::lastJpeg2000Error()));
        return;
    }
    if (bitmap.format() != QImage::Format_ARGB32 || bitmap.isNull()) std::abort();
    if (qAlpha(bitmap.pixel(bitmap.width() - 1, bitmap.height() - 1)) != 255) std::abort();
    countOutcome(std::string(format) + "ok" + std::to_string(sizeClass(bitmap.width())) + "x" +
                 std::to_string(sizeClass(bitmap.height())));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    sulcara::setJpeg2000MaxSamples(kFuzzMaxSamples);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    readAs(data, size, "jp2");
    readAs(data, size, "jpc");
    return 0;
}
