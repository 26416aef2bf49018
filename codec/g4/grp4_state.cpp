// The thread's codec state, the size rules shared by both directions, and the diagnostics.
#include "grp4_state.h"
#include "grp4.h"

#include <cstdio>

namespace grp4 {

// Constructed on first use in each thread, so each thread has its own coder, decoder and sink, and
// these persist between that thread's calls.
CodecState& codec_state() {
    thread_local CodecState state;
    return state;
}

// The product is formed in long long so it cannot overflow int. For example, 20000 x 20000 gives
// 400 million, which is above the limit and is rejected instead of wrapping. A zero or negative
// side is rejected too.
bool size_in_range(int width, int height) {
    return width > 0 && height > 0 && static_cast<long long>(width) * height <= kGrp4MaxPixels;
}

namespace {

// A set sink takes the text in place of the stream. Without one, each text is flushed at once so
// it reaches the stream before the call returns.
void emit(const char* text, std::FILE* stream) {
    const CodecState& state = codec_state();
    if (state.sink != nullptr) {
        state.sink(text, state.sink_context);
        return;
    }
    std::fputs(text, stream);
    std::fflush(stream);
}

} // namespace

void print_to_stdout(const char* text) {
    emit(text, stdout);
}

// The wording is historical: the codec reports the broken stream and returns; nothing ends.
void print_fatal_error_report() {
    emit("This will kill the program and create a core file", stderr);
}

void print_error_line(const char* routine, int status, int line, int height) {
    char text[256];
    if (line >= 0)
        std::snprintf(text, sizeof text, "ERROR : %s : %s (line %d of %d)\n", routine, grp4_strerror(status),
                      line + 1, height);
    else
        std::snprintf(text, sizeof text, "ERROR : %s : %s\n", routine, grp4_strerror(status));
    emit(text, stderr);
}

} // namespace grp4

void grp4_set_diagnostic_sink(Grp4DiagnosticSink sink, void* context) {
    grp4::CodecState& state = grp4::codec_state();
    state.sink = sink;
    state.sink_context = context;
}

// Any value outside Grp4Status, positive ones included, falls to the default text.
const char* grp4_strerror(int status) {
    switch (status) {
    case GRP4_OK:
        return "no error";
    case GRP4_ERR_NULL_INPUT:
        return "no input data";
    case GRP4_ERR_NULL_OUTPUT:
        return "no output buffer";
    case GRP4_ERR_ARGUMENT:
        return "raster size or buffer size out of range";
    case GRP4_ERR_NO_MEMORY:
        return "out of memory";
    case GRP4_ERR_BAD_EOFB:
        return "broken end-of-facsimile-block code";
    case GRP4_ERR_TRUNCATED:
        return "coded data ends before the image does";
    case GRP4_ERR_BAD_RUN_CODE:
        return "invalid run-length code (eight 0 bits)";
    case GRP4_ERR_BAD_RUN:
        return "a run moves backwards or past the end of the line";
    case GRP4_ERR_TOO_MANY_CHANGES:
        return "more colour changes on a line than it can hold";
    case GRP4_ERR_TOO_MANY_LINES:
        return "more lines than the image height";
    case GRP4_ERR_OUTPUT_FULL:
        return "coded data does not fit the output buffer";
    default:
        return "unknown error";
    }
}

int grp4_row_bytes(int width) {
    // Width 13 gives 1 + 1 = 2 bytes and width 16 gives 2. Zero or negative width gives 0.
    return width <= 0 ? 0 : width / 8 + (width % 8 != 0 ? 1 : 0);
}

int grp4_raster_bytes(int width, int height) {
    if (!grp4::size_in_range(width, height)) return -1;
    return grp4_row_bytes(width) * height;
}

int grp4comp_max_output_bytes(int width, int height) {
    // For 100 x 10 this is 1034 bytes. The largest case the pixel limit allows, width 1 by 150
    // million lines, gives 600 million, which still fits an int.
    if (!grp4::size_in_range(width, height)) return -1;
    // One byte per pixel of every line plus three for its closing run code, then the 24-bit
    // end-of-block code and the completed last byte.
    return (width + 3) * height + 4;
}
