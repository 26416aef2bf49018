// The codec's per-thread state and its one diagnostic writer.
#include <cstdarg>
#include <cstdio>

#include "wsq_internal.h"

namespace wsq {

CodecState& state() {
    static thread_local CodecState s;
    return s;
}

void report(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::vfprintf(stderr, fmt, args);
    va_end(args);
    std::fputc('\n', stderr);
}

} // namespace wsq
