// Any bytes through the Group 4 decompressor: a defined status, no access outside the buffers, and
// every raster that decodes cleanly survives a round trip through our compressor.
#include "g4_fuzz_input.h"
#include "grp4.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Rasters up to this size are also coded again (larger ones only cost time).
constexpr int kRoundTripBytes = 64 * 1024;

void quiet(const char*, void*) {}

bool is_decoder_status(int status) {
    return status == GRP4_OK || (status <= GRP4_ERR_BAD_EOFB && status >= GRP4_ERR_TOO_MANY_LINES);
}

void expect_round_trip(const std::vector<unsigned char>& raster, int width, int height) {
    std::vector<unsigned char> coded(static_cast<size_t>(grp4comp_max_output_bytes(width, height)));
    int coded_bytes = 0;
    if (grp4comp_grp4comp(raster.data(), static_cast<int>(raster.size()), width, height, coded.data(),
                          static_cast<int>(coded.size()), &coded_bytes) != GRP4_OK)
        std::abort();
    std::vector<unsigned char> again(raster.size(), 0xFF);
    int length = 0;
    if (grp4deco_grp4decomp(coded.data(), coded_bytes, width, height, again.data(), &length) != GRP4_OK ||
        again != raster)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    G4FuzzInput input;
    if (!split_g4_fuzz_input(data, size, input)) return 0;
    grp4_set_diagnostic_sink(quiet, nullptr);

    // The stream in a buffer of its own exact size, so reading past inbytes is a heap overflow.
    const size_t stream_bytes = static_cast<size_t>(input.stream_bytes);
    std::unique_ptr<unsigned char[]> stream(new unsigned char[stream_bytes > 0 ? stream_bytes : 1]);
    std::copy(input.stream, input.stream + stream_bytes, stream.get());

    const int raster_bytes = grp4_raster_bytes(input.width, input.height);
    std::vector<unsigned char> raster(static_cast<size_t>(raster_bytes), 0);
    int length = 0;
    const int status = grp4deco_grp4decomp(stream.get(), input.stream_bytes, input.width, input.height,
                                           raster.data(), &length);
    if (!is_decoder_status(status) || length != raster_bytes) std::abort();
    if (status == GRP4_OK && raster_bytes <= kRoundTripBytes)
        expect_round_trip(raster, input.width, input.height);
    return 0;
}
