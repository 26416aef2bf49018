// OpenJPEG streams over memory: one that reads a caller's buffer without ever stepping outside it,
// and one that collects the encoder's output in a growing buffer (with the seeks back that the
// JP2 box writer needs).  Also the small owners for OpenJPEG's objects.
#pragma once

#include <openjpeg.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace sulcara::jpeg2000 {

struct StreamDeleter {
    void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct CodecDeleter {
    void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct ImageDeleter {
    void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};
using StreamPtr = std::unique_ptr<opj_stream_t, StreamDeleter>;
using CodecPtr = std::unique_ptr<opj_codec_t, CodecDeleter>;
using ImagePtr = std::unique_ptr<opj_image_t, ImageDeleter>;

struct MemorySource {
    const unsigned char* data = nullptr;
    std::size_t length = 0;
    std::size_t position = 0;
};

struct MemorySink {
    std::vector<unsigned char> bytes;
    std::size_t position = 0;
};

// The source and sink must outlive the stream.
StreamPtr openReadStream(MemorySource* source);
StreamPtr openWriteStream(MemorySink* sink);

// Keeps the library's first error text of one call instead of printing it; warnings and progress
// notes are dropped.
struct MessageLog {
    std::string lastError;
};
void routeMessages(opj_codec_t* codec, MessageLog* log);

// Why the last read or write of this thread failed.
extern thread_local std::string lastError;

// "jp2" is the JP2 file format, "jpc" a bare code stream; anything else has no codec.
bool codecFormatForName(const char* format, OPJ_CODEC_FORMAT* codecFormat);

} // namespace sulcara::jpeg2000
