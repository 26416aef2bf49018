// Any bytes through the WSQ decoder and the decode adapter: a clean status, never a bad access.
#include <cstdint>
#include <cstdlib>

#include "wsq.h"

namespace {
void quiet(const char*, void*) {}

// Pictures of up to 100 million pixels are legitimate, but decoding one under the sanitizers takes
// longer than a fuzz iteration may.  Skip inputs whose first frame header announces a large picture.
bool announces_large_picture(const uint8_t* data, size_t size) {
    for (size_t i = 0; i + 10 < size; i++)
        if (data[i] == 0xFF && data[i + 1] == 0xA2) {
            const long height = (data[i + 6] << 8) | data[i + 7];
            const long width = (data[i + 8] << 8) | data[i + 9];
            return width * height > 1000L * 1000L;
        }
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20) || announces_large_picture(data, size))
        return 0;
    wsq_set_diagnostic_sink(quiet, nullptr);
    unsigned char* raster = nullptr;
    int w, h, d, ppi, lossy, enc, sw;
    if (wsq_decode_mem(&raster, &w, &h, &d, &ppi, &lossy, &enc, &sw, data, static_cast<int>(size)) == 0) {
        // Touch every pixel so a short buffer would show.
        unsigned sum = 0;
        for (long i = 0; i < static_cast<long>(w) * h; i++)
            sum += raster[i];
        (void)sum;
        std::free(raster);
    }
    char* comment = nullptr;
    raster = nullptr;
    WSQ_reset_stream_adapters();
    WSQ_decode_stream(data, static_cast<int>(size), &raster, &w, &h, &ppi, &comment);
    std::free(raster);
    std::free(comment);
    return 0;
}
