// Public entry points of the Group 4 (ITU-T T.6) codec for bilevel rasters.
//
// Raster layout, shared by both directions: one bit per pixel, most significant bit of each byte
// first, 1 = black, 0 = white.  Every row starts on a byte boundary and takes grp4_row_bytes(width)
// bytes; the bits of a row beyond its width are fill (ignored when coding, 0 when decoding).  For
// widths that are a multiple of 8 this is simply width / 8 bytes per row.
//
// Coded stream: two-dimensional coding only, no end-of-line codes between lines, most significant
// bit first, ended by the 24-bit end-of-facsimile-block code and completed to whole bytes with 0 bits.
//
// Both entry points return GRP4_OK (0) or a negative Grp4Status, never end the process, and never
// read or write outside the buffers they are given.  Codec state is thread_local: independent
// threads may each run their own conversions; one thread never runs two at once.
#pragma once

// Largest raster either direction accepts, in pixels.  A letter-size page at 1200 ppi is about
// 135 million pixels; a signature is a few million at most.  The bound keeps every size product
// (and the compressor's worst-case stream size) inside a 32-bit int.
inline constexpr long long kGrp4MaxPixels = 150LL * 1000 * 1000;

enum Grp4Status {
    GRP4_OK = 0,
    GRP4_ERR_NULL_INPUT = -1,       // no coded data / no raster given
    GRP4_ERR_NULL_OUTPUT = -2,      // no output buffer given
    GRP4_ERR_ARGUMENT = -3,         // size out of range, buffer smaller than the raster, null count pointer
    GRP4_ERR_NO_MEMORY = -4,        // working arrays could not be allocated
    GRP4_ERR_BAD_EOFB = -5,         // six 0 bits not followed by the rest of the end-of-block code
    GRP4_ERR_TRUNCATED = -6,        // coded data ends before the image does
    GRP4_ERR_BAD_RUN_CODE = -7,     // a run-length code of eight 0 bits
    GRP4_ERR_BAD_RUN = -8,          // a run that moves backwards or past the end of the line
    GRP4_ERR_TOO_MANY_CHANGES = -9, // more colour changes on a line than it can hold
    GRP4_ERR_TOO_MANY_LINES = -10,  // more lines than the raster's height
    GRP4_ERR_OUTPUT_FULL = -11,     // the coded stream does not fit the caller's output buffer
};

// A short English description of a status, for messages ("coded data ends before ...").
const char* grp4_strerror(int status);

// Where this thread's diagnostics go: by default the null-pointer texts to stdout, the rest to
// stderr.  A sink receives every text exactly as it would be printed instead; a null sink restores
// the default.  The setting outlives the calls of both entry points.
using Grp4DiagnosticSink = void (*)(const char* text, void* context);
void grp4_set_diagnostic_sink(Grp4DiagnosticSink sink, void* context);

// Bytes of one raster row: width rounded up to whole bytes.
int grp4_row_bytes(int width);

// Bytes of a whole raster (grp4_row_bytes(width) * height), or -1 when the size is out of range.
int grp4_raster_bytes(int width, int height);

// An output capacity that holds the coded stream of any raster of this size, or -1 when the size is
// out of range.  No line costs more than 7 bits per pixel plus one closing run code.
int grp4comp_max_output_bytes(int width, int height);

// Decodes a coded stream into a raster of width x height; outdata must hold
// grp4_raster_bytes(width, height) bytes.  Decoding stops at the end-of-block code: lines the stream
// does not reach, and the rest of a line it stops in, are left as they were in outdata.  A stream
// that ends without the end-of-block code is accepted once every line of the raster is complete.
// *outbytes receives grp4_raster_bytes(width, height) whenever the arguments are valid.
int grp4deco_grp4decomp(const unsigned char* indata, int inbytes, int width, int height,
                        unsigned char* outdata, int* outbytes);

// Codes a raster of width x height (inbytes must be at least grp4_raster_bytes(width, height)) into
// outdata, which holds outcapacity bytes.  *outbytes receives the stream length, or 0 on failure.
int grp4comp_grp4comp(const unsigned char* indata, int inbytes, int width, int height, unsigned char* outdata,
                      int outcapacity, int* outbytes);
