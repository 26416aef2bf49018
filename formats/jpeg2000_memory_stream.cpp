/*
 * Adapts in-memory buffers to OpenJPEG's stream callbacks. The read stream moves a position within
 * a caller's MemorySource and never past its length. The write stream grows a MemorySink,
 * zero-filling any gap left by skips or seeks. Each open function registers its callbacks with the
 * source or sink as user data, which the stream does not own. routeMessages makes a codec store
 * only its first error in a MessageLog, which callers then copy into the thread's lastError.
 */
#include "jpeg2000_memory_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace sulcara::jpeg2000 {

// There is one per thread, so concurrent reads and writes each report their own failure.
thread_local std::string lastError;

namespace {

constexpr OPJ_SIZE_T kEndOfStream = static_cast<OPJ_SIZE_T>(-1);

OPJ_SIZE_T readFromSource(void* buffer, OPJ_SIZE_T count, void* userData) {
    auto* source = static_cast<MemorySource*>(userData);
    // Skip and seek keep position within [0, length], so this subtraction cannot wrap.
    const std::size_t left = source->length - source->position;
    if (left == 0) return kEndOfStream;
    // With length 100, position 90 and count 64, ten bytes are copied and the next call reports
    // the end.
    const std::size_t taken = std::min<std::size_t>(count, left);
    std::memcpy(buffer, source->data + source->position, taken);
    source->position += taken;
    return taken;
}

// Moves within [0, length] and says how far it really went.
OPJ_OFF_T skipInSource(OPJ_OFF_T count, void* userData) {
    auto* source = static_cast<MemorySource*>(userData);
    const auto position = static_cast<OPJ_OFF_T>(source->position);
    const auto length = static_cast<OPJ_OFF_T>(source->length);
    // From position 10, a skip of -30 stops at 0 and returns -10; with length 100, a skip of 500
    // stops at 100 and returns 90.
    const OPJ_OFF_T target = count < 0 ? std::max<OPJ_OFF_T>(0, position + count)
                                       : position + std::min<OPJ_OFF_T>(count, length - position);
    source->position = static_cast<std::size_t>(target);
    return target - position;
}

OPJ_BOOL seekInSource(OPJ_OFF_T offset, void* userData) {
    auto* source = static_cast<MemorySource*>(userData);
    // An offset equal to length is allowed: it places the source at its end.
    if (offset < 0 || static_cast<std::size_t>(offset) > source->length) return OPJ_FALSE;
    source->position = static_cast<std::size_t>(offset);
    return OPJ_TRUE;
}

// The library's callbacks are C: growing the buffer must fail by return value, never by throwing
// through the library.
bool growTo(MemorySink* sink, std::size_t size) {
    if (size <= sink->bytes.size()) return true;
    try {
        // New bytes are zeroed, which is what makes skipped gaps read as zeros.
        sink->bytes.resize(size);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

OPJ_SIZE_T writeToSink(void* buffer, OPJ_SIZE_T count, void* userData) {
    auto* sink = static_cast<MemorySink*>(userData);
    const std::size_t end = sink->position + count;
    // Returning -1 tells the library that the write failed.
    if (!growTo(sink, end)) return static_cast<OPJ_SIZE_T>(-1);
    std::memcpy(sink->bytes.data() + sink->position, buffer, count);
    sink->position = end;
    return count;
}

// The JP2 writer skips ahead over a box header it fills in later; the gap reads as zeros.
OPJ_OFF_T skipInSink(OPJ_OFF_T count, void* userData) {
    auto* sink = static_cast<MemorySink*>(userData);
    const auto position = static_cast<OPJ_OFF_T>(sink->position);
    if (position + count < 0) return -1;
    // A skip backwards passes growTo untouched, because growTo never shrinks the buffer.
    if (!growTo(sink, static_cast<std::size_t>(position + count))) return -1;
    sink->position = static_cast<std::size_t>(position + count);
    return count;
}

OPJ_BOOL seekInSink(OPJ_OFF_T offset, void* userData) {
    auto* sink = static_cast<MemorySink*>(userData);
    // A seek past the end grows the buffer, so a later write there leaves zeros in between.
    if (offset < 0 || !growTo(sink, static_cast<std::size_t>(offset))) return OPJ_FALSE;
    sink->position = static_cast<std::size_t>(offset);
    return OPJ_TRUE;
}

// The first error is the cause; the library's later ones only say that decoding stopped.
void keepError(const char* message, void* clientData) {
    auto* log = static_cast<MessageLog*>(clientData);
    if (!log->lastError.empty()) return;
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    log->lastError = std::move(text);
}

void dropMessage(const char*, void*) {}

} // namespace

StreamPtr openReadStream(MemorySource* source) {
    StreamPtr stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
    if (!stream) return stream;
    // There is no free function: the stream never releases the source, which must outlive it.
    opj_stream_set_user_data(stream.get(), source, nullptr);
    opj_stream_set_user_data_length(stream.get(), source->length);
    opj_stream_set_read_function(stream.get(), readFromSource);
    opj_stream_set_skip_function(stream.get(), skipInSource);
    opj_stream_set_seek_function(stream.get(), seekInSource);
    return stream;
}

StreamPtr openWriteStream(MemorySink* sink) {
    StreamPtr stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE));
    if (!stream) return stream;
    opj_stream_set_user_data(stream.get(), sink, nullptr);
    opj_stream_set_write_function(stream.get(), writeToSink);
    opj_stream_set_skip_function(stream.get(), skipInSink);
    opj_stream_set_seek_function(stream.get(), seekInSink);
    return stream;
}

void routeMessages(opj_codec_t* codec, MessageLog* log) {
    opj_set_error_handler(codec, keepError, log);
    opj_set_warning_handler(codec, dropMessage, nullptr);
    opj_set_info_handler(codec, dropMessage, nullptr);
}

// The comparison is exact and case-sensitive, so "JP2" is refused.
bool codecFormatForName(const char* format, OPJ_CODEC_FORMAT* codecFormat) {
    if (format == nullptr) return false;
    if (std::strcmp(format, "jp2") == 0) {
        *codecFormat = OPJ_CODEC_JP2;
        return true;
    }
    if (std::strcmp(format, "jpc") == 0) {
        *codecFormat = OPJ_CODEC_J2K;
        return true;
    }
    return false;
}

} // namespace sulcara::jpeg2000
