// Any bytes through both grey map readers (the converter's strict one and the certification
// runs' line-based one): a picture of exactly the announced size, or a message.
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
    sulcara::GreyRaster certification;
    std::string reason;
    if (sulcara::parseCertificationPgm(data, size, &certification, &reason)) {
        if (certification.width <= 0 || certification.height <= 0 ||
            certification.pixels.size() !=
                static_cast<size_t>(certification.width) * static_cast<size_t>(certification.height))
            std::abort();
    } else if (reason.empty()) {
        std::abort();
    }
    return 0;
}
