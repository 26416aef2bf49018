// Any bytes through the decode adapter (which runs the WSQ decoder and then its own comment scan):
// a clean status, never a bad access, and a picture that decodes has every pixel readable.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "wsq.h"
#include "wsq_internal.h"

namespace {

void quiet(const char*, void*) {}

// Pictures of up to 100 million pixels are legitimate, but under the sanitizers a picture beyond a
// few tens of thousands of pixels costs more than an iteration may: most of the time would go to
// clearing and filtering large planes instead of trying new inputs.  Every decoder path (all
// subband shapes, the three blocks, the filter edges) is already reached at 256 x 256 and below.
constexpr long kMaxFuzzPixels = 256L * 256L;

// Reads the segments before the frame header the way the decoder does (same marker rules, same
// table readers, into tables of its own) and reports whether the frame announces a larger picture
// than the fuzzer decodes.  Inputs that end before a frame header are decoded: they fail early.
bool announces_large_picture(const uint8_t* data, size_t size) {
    using namespace wsq;
    const unsigned char* cursor = data;
    const unsigned char* end = data + size;
    transform_table dtt{};
    quant_table dqt{};
    huff_table_slot dht[MAX_DHT_TABLES]{};
    frame_header frame{};
    bool have_frame = false;
    unsigned short marker;
    if (getc_marker_wsq(&marker, SOI_WSQ, &cursor, end) == 0 &&
        getc_marker_wsq(&marker, TBLS_N_SOF, &cursor, end) == 0) {
        while (marker != SOF_WSQ && getc_table_wsq(marker, &dtt, &dqt, dht, &cursor, end) == 0 &&
               getc_marker_wsq(&marker, TBLS_N_SOF, &cursor, end) == 0) {
        }
        have_frame = marker == SOF_WSQ && getc_frame_header_wsq(&frame, &cursor, end) == 0;
    }
    std::free(dtt.lofilt);
    std::free(dtt.hifilt);
    return have_frame && static_cast<long>(frame.width) * frame.height > kMaxFuzzPixels;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    wsq_set_diagnostic_sink(quiet, nullptr);
    if (announces_large_picture(data, size)) return 0;

    // The adapter decodes once on one thread.
    unsigned char* raster = nullptr;
    char* comment = nullptr;
    int w = 0, h = 0, ppi = 0;
    WSQ_reset_stream_adapters();
    WSQ_decode_stream(data, static_cast<int>(size), &raster, &w, &h, &ppi, &comment);
    if (raster != nullptr) {
        if (w <= 0 || h <= 0 || static_cast<long>(w) * h > kMaxFuzzPixels) std::abort();
        // Touch every pixel so a short buffer would show.
        unsigned sum = 0;
        for (long i = 0; i < static_cast<long>(w) * h; i++)
            sum += raster[i];
        volatile unsigned keep = sum; // so the reads cannot be left out
        (void)keep;
    }
    // Two threads decode every input exactly as one does: the same outcome, the same pixels.
    unsigned char* two = nullptr;
    int w2 = 0, h2 = 0, d2, ppi2, lossy2, encoder2, software2;
    wsq_set_threads(2);
    const int status = wsq_decode_mem(&two, &w2, &h2, &d2, &ppi2, &lossy2, &encoder2, &software2, data,
                                      static_cast<int>(size));
    wsq_set_threads(1);
    if ((status == 0) != (raster != nullptr)) std::abort();
    if (raster != nullptr && (w2 != w || h2 != h ||
                              std::memcmp(two, raster, static_cast<size_t>(w) * static_cast<size_t>(h)) != 0))
        std::abort();
    std::free(two);
    std::free(raster);
    std::free(comment);
    return 0;
}
