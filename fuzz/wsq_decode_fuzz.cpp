// Any bytes through the WSQ decoder and the decode adapter: a clean status, never a bad access.
#include <cstdint>
#include <cstdlib>

#include "wsq.h"

namespace {
void quiet(const char*, void*) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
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
