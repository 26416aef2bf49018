// Public entry points of the WSQ codec: in-memory decode and encode of 8-bit grey rasters,
// and the two adapters the application uses around them.
//
// Outputs are allocated with malloc and belong to the caller (free()).  Every entry point
// returns 0 on success (the adapters: 1) or a negative status, and writes one line beginning
// "ERROR" to stderr on failure.  Codec state is thread_local: independent threads may each
// run their own conversions; one thread never runs two at once.
#pragma once

#include <cstddef>

// Largest picture the decoder and encoder accept, in pixels.  A full ten-print card at
// 1000 ppi is about 8000 x 8000; anything far beyond that in a header can only be an attack
// or corruption and would otherwise make the decoder allocate many gigabytes.
inline constexpr long long kWsqMaxPixels = 100LL * 1000 * 1000;

int wsq_decode_mem(unsigned char** odata, int* ow, int* oh, int* od, int* oppi, int* lossyflag, int* oencoder,
                   int* osoftware, const unsigned char* idata, int ilen);

int wsq_encode_mem(unsigned char** odata, int* olen, float r_bitrate, const unsigned char* idata, int w,
                   int h, int d, int ppi, const char* comment_text);

// Resolution recorded in the file's NISTCOM comment: -1 when there is none.
int getc_ppi_wsq(int* oppi, const unsigned char* idata, int ilen);

// Statuses that callers test for.
inline constexpr int kWsqAdapterDone = 1;     // the adapters' success
inline constexpr int kWsqNoStartMarker = -88; // no bytes, or they do not begin with the start marker

// The application's adapters.  On every call after the first they free the buffer they
// handed back on the previous call (through the pointer passed in) before doing anything else.
// WSQ_decode_stream returns 1 after the comment scan, or the negative status of its first two
// marker reads; a failed decode leaves *output_data null.  WSQ_encode_stream returns 1; a failed
// encode leaves *output_data null.
int WSQ_decode_stream(const unsigned char* input_data, int input_length, unsigned char** output_data,
                      int* width, int* height, int* ppi, char** comment_text);
int WSQ_encode_stream(const unsigned char* input_data, int width, int height, double bitrate, int ppi,
                      const char* comment_text, unsigned char** output_data, int* output_length);

// Where this thread's diagnostic lines go: by default each goes to stderr.  A sink receives every
// line (without its line feed) instead; a null sink restores stderr.
using WsqDiagnosticSink = void (*)(const char* line, void* context);
void wsq_set_diagnostic_sink(WsqDiagnosticSink sink, void* context);

// Whether this thread's last decode or encode failed because memory ran out (rather than because
// of its input).
bool wsq_ran_out_of_memory();

// How many threads this thread's decodes and encodes may use: 1 (the default) or 2.  Two make a
// single large conversion faster; workers that already keep every core busy leave it at 1.  The
// output is the same bit for bit either way.
void wsq_set_threads(int threads);

// Restores both adapters' first-call flags (a fresh program state).  For tests and for callers
// that hand buffers back themselves.
void WSQ_reset_stream_adapters();
