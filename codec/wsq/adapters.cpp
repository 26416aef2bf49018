// The application's two adapters around the codec.  Each remembers whether it has been called
// before; from the second call on it frees the buffer it handed back last time.
#include <cstdlib>

#include "wsq.h"
#include "wsq_internal.h"

namespace {

// Walks the segments before the first block and leaves the text of the last comment segment in
// *comment_text.  Returns the status of the first two marker reads; later failures end the walk.
int scan_comments(const unsigned char* input_data, int input_length, char** comment_text) {
    using namespace wsq;
    const unsigned char* cbufptr = input_data;
    const unsigned char* ebufptr = input_data + input_length;
    unsigned short marker;
    if (int ret = getc_marker_wsq(&marker, SOI_WSQ, &cbufptr, ebufptr)) return ret;
    if (int ret = getc_marker_wsq(&marker, ANY_WSQ, &cbufptr, ebufptr)) return ret;
    while (marker != SOB_WSQ) {
        if (marker == COM_WSQ) {
            std::free(*comment_text);
            *comment_text = nullptr;
            unsigned char* text = nullptr;
            if (getc_comment(&text, &cbufptr, ebufptr) != 0) return 0;
            *comment_text = reinterpret_cast<char*>(text);
        } else if (getc_skip_marker_segment(marker, &cbufptr, ebufptr) != 0) {
            return 0;
        }
        if (getc_marker_wsq(&marker, ANY_WSQ, &cbufptr, ebufptr) != 0) return 0;
    }
    return 0;
}

} // namespace

int WSQ_decode_stream(const unsigned char* input_data, int input_length, unsigned char** output_data,
                      int* width, int* height, int* ppi, char** comment_text) {
    wsq::CodecState& s = wsq::state();
    if (!s.fc_WSQ_decode_stream) {
        std::free(*output_data);
        *output_data = nullptr;
    }
    int depth, lossy, encoder, software;
    (void)wsq_decode_mem(output_data, width, height, &depth, ppi, &lossy, &encoder, &software, input_data,
                         input_length);
    if (input_data == nullptr || input_length < 0) return kWsqNoStartMarker;
    if (int ret = scan_comments(input_data, input_length, comment_text)) return ret;
    s.fc_WSQ_decode_stream = false;
    return kWsqAdapterDone;
}

int WSQ_encode_stream(const unsigned char* input_data, int width, int height, double bitrate, int ppi,
                      const char* comment_text, unsigned char** output_data, int* output_length) {
    wsq::CodecState& s = wsq::state();
    if (!s.fc_WSQ_encode_stream) {
        std::free(*output_data);
        *output_data = nullptr;
    }
    unsigned char* data = nullptr;
    int length = 0;
    if (wsq_encode_mem(&data, &length, static_cast<float>(bitrate), input_data, width, height, 8, ppi,
                       comment_text) == 0) {
        *output_data = data;
        *output_length = length;
    }
    s.fc_WSQ_encode_stream = false;
    return kWsqAdapterDone;
}

void WSQ_reset_stream_adapters() {
    wsq::CodecState& s = wsq::state();
    s.fc_WSQ_decode_stream = true;
    s.fc_WSQ_encode_stream = true;
}
