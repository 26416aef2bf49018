// The codec's per-thread state and its one diagnostic writer.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <sys/mman.h>

#include "wsq_internal.h"

namespace wsq {

CodecState& state() {
    static thread_local CodecState s;
    return s;
}

void report(const char* fmt, ...) {
    const CodecState& s = state();
    va_list args;
    va_start(args, fmt);
    if (s.sink != nullptr) {
        char line[1024];
        std::vsnprintf(line, sizeof line, fmt, args);
        s.sink(line, s.sink_context);
    } else {
        std::vfprintf(stderr, fmt, args);
        std::fputc('\n', stderr);
    }
    va_end(args);
}

void report_no_memory(const char* line) {
    state().out_of_memory = true;
    report("%s", line);
}

void advise_huge_pages(void* p, size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t kHuge = 2u << 20;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kHuge - 1);
    if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

void* alloc_big(size_t bytes) {
    // on a cache line: a plane whose rows are a whole number of lines apart then has every row
    // aligned for the passes' whole-vector stores
    constexpr size_t kLine = 64;
    void* p = std::aligned_alloc(kLine, bytes == 0 ? kLine : (bytes + kLine - 1) / kLine * kLine);
    if (p != nullptr) advise_huge_pages(p, bytes);
    return p;
}

int plane_pitch(int width) {
    // The filter bank stores whole vectors along the rows: rows a whole number of cache lines apart
    // (or half a line: every other row) keep those stores on one line; at other widths most rows
    // would split them.  Those get rows rounded up to 16 floats, where that costs at most a
    // sixteenth more plane.
    const int whole = (width + 15) / 16 * 16;
    return width % 8 != 0 && (whole - width) * 16 <= width ? whole : width;
}

} // namespace wsq

bool wsq_ran_out_of_memory() {
    return wsq::state().out_of_memory;
}

void wsq_set_diagnostic_sink(WsqDiagnosticSink sink, void* context) {
    wsq::CodecState& s = wsq::state();
    s.sink = sink;
    s.sink_context = context;
}

void wsq_set_threads(int threads) {
    wsq::state().threads = threads >= 2 ? 2 : 1;
}
