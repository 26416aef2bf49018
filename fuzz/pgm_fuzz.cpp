// Any bytes through the grey map reader: a picture of exactly the announced size, or a message.
#include <cstdint>
#include <cstdlib>

#include "pgm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sulcara::GreyRaster grey;
    std::string error;
    if (sulcara::parsePgm(data, size, &grey, &error)) {
        if (grey.pixels.size() != static_cast<size_t>(grey.width) * static_cast<size_t>(grey.height))
            std::abort();
    } else if (error.empty()) {
        std::abort();
    }
    return 0;
}
