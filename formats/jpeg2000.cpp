/*
 * Both entry points report failure with -1 and decode or encode nothing; jpeg2000Rate gives the
 * writer's target fraction of the raw size.
 */
#include "jpeg2000.h"

int ReadJPEG2000ImageFromMemory(const unsigned char*, int, QImage&, const char*) { return -1; }

int WriteJPEG2000ImageToMemory(const QImage&, unsigned char** out, int* outLength, const char*) {
    *out = nullptr;
    *outLength = 0;
    return -1;
}

namespace sulcara {
double jpeg2000Rate(int width, int height) {
    const double pixels = static_cast<double>(width) * height;
    if (pixels <= 2500) return 1.0;
    const double rawBytes = 3.0 * 3.0 * pixels;
    return (rawBytes * 100 / (15 * 15) + 550 + 142 * (3 - 1)) / rawBytes;
}
} // namespace sulcara
