// The grey half of the open and save pipelines: a source's bytes, the WSQ codec's raster and the
// encoded file, without any picture.  QtCore only, so that a program that converts between WSQ
// and grey maps starts without the GUI libraries; PictureWorkState (picture_pipeline.h) builds
// pictures on top of it.
#pragma once

#include "pgm.h"

#include <QByteArray>
#include <QString>

#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace sulcara {

// Owner of a buffer that the codecs hand out with malloc.
struct FreeDeleter {
    void operator()(void* bytes) const noexcept { std::free(bytes); }
};
template <typename T> using CBuffer = std::unique_ptr<T, FreeDeleter>;

inline constexpr int kDefaultWsqPpi = 500;

struct WsqSaveOptions {
    double bitrate = 0.75;
    std::optional<int> ppi; // nothing: the picture's recorded resolution, else 500
    QByteArray comment; // a null array writes no comment segment of its own; an empty one, an empty segment
};

enum class OpenStatus {
    Opened,
    Empty,           // the source holds no bytes
    Unreadable,      // the file could not be read (a folder, a device, too large, an I/O error)
    OutOfMemory,     // no memory for the source's bytes
    Undecodable,     // the decoder refused the bytes (or ran out of memory while decoding)
    NistType8Source, // a Type-8 open of a name of no picture type: the Type-8 reader takes it over
};

enum class SaveStatus {
    Saved,
    NoPicture,
    CommentNoMemory, // no memory for the comment text
    RasterNoMemory,  // no memory for the grey raster
    EncodeFailed,    // the encoder refused the picture or ran out of memory
    WriteFailed,     // the bytes could not be written
};

// The buffers keep the names they have in the program's documentation, each owned here and
// replaced on the next use.  One state per thread (the WSQ codec's state is per thread).
class WsqWorkState {
  public:
    // ---- Open ----
    QByteArray input_data_stream; // the complete bytes of the source being opened
    int input_stream_length = 0;
    CBuffer<unsigned char> output_data_stream; // grey raster of the last WSQ decode
    int width = 0;
    int height = 0;
    int ppi = 0;
    CBuffer<char> comment_text; // comment of the last WSQ decode, or of the last WSQ save

    // ---- Save ----
    double bitrate = 0.75;
    std::vector<unsigned char> input_data_stream2; // grey raster for the WSQ encoder
    CBuffer<unsigned char> output_data_stream2;    // encoded bytes of the last save
    int output_stream2_length = 0;

    // Reads a whole file into input_data_stream.  Not Opened: Empty, Unreadable or OutOfMemory
    // with *reason.  On any failure input_data_stream is empty.
    OpenStatus readSource(const QString& path, QString* reason);
    // Takes bytes that came another way (a download) as the source.
    void takeSource(QByteArray bytes);

    // Opened when input_data_stream can go to a decoder; else Empty or Unreadable with *reason.
    OpenStatus sourceStatus(QString* reason) const;

    // Decodes input_data_stream as WSQ into output_data_stream (width x height bytes), ppi (as
    // the file records it; 0 or less: none) and comment_text.  Not Opened: the source's status
    // or Undecodable, with *reason.
    OpenStatus decodeWsqSource(QString* reason);

    // WSQ bytes of the grey raster in input_data_stream2 (width x height bytes) with the options'
    // bit rate, resolution (none given: 500) and comment, which are kept in bitrate, ppi and
    // comment_text; the encoded bytes are also left in output_data_stream2.
    SaveStatus encodeWsqRaster(const WsqSaveOptions& wsq, QByteArray* bytes, QString* reason);
};

// A WSQ file as its grey raster (width x height bytes, the codec's own buffer), without a
// picture: the resolution it records (0: none) and its comment (null when it has none).
struct DecodedGrey {
    CBuffer<unsigned char> pixels;
    int width = 0, height = 0;
    int ppi = 0;
    QByteArray comment;
};
// False with the pipeline's reason when the bytes cannot be decoded.
bool decodeWsqGrey(QByteArray bytes, DecodedGrey* out, QString* error);

// WSQ bytes of a grey raster with the options' bit rate, resolution (none given: 500) and comment.
bool encodeWsqGrey(GreyRaster raster, const WsqSaveOptions& wsq, QByteArray* out, QString* error);

} // namespace sulcara
