// The one open and one save pipeline of the program, without any window.  The window, the
// command-line converter, the batch engine, the certification runs and the benchmarks all open
// and save pictures through a PictureWorkState, so each of them takes exactly the same path.
//
// Failures come back as a status and a short lower-case reason; the caller adds its prefix (the
// window its message box texts, the converter the file name).
#pragma once

#include "file_io.h"
#include "file_types.h"

#include <QByteArray>
#include <QImage>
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

// The second argument of the window's open: an ordinary open, or (from the NIST Type-8 page) an
// open that reads a name of none of the picture types as Type-8 signature data.
enum OpenMode : int { kOpenOrdinary = 0, kOpenAsNistType8 = 1 };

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

// How the bytes are decoded, chosen by the name's extension.
enum class Decoder { Wsq, Jpeg2000File, Jpeg2000CodeStream, ImageReaders, NistType8 };

struct OpenResult {
    OpenStatus status = OpenStatus::Unreadable;
    Decoder decoder = Decoder::ImageReaders;
    QString reason;   // what failed, when status is not Opened
    QImage picture;   // ARGB32, when opened, with its recorded resolution (resolution.h)
    QString infoLine; // "Image info: width = ..." of the opened picture
    int width = 0, height = 0;
    int ppi = 0; // the resolution a WSQ file records (0: none known)
    QByteArray comment;
    bool opened() const { return status == OpenStatus::Opened; }
};

enum class SaveStatus {
    Saved,
    NoPicture,
    CommentNoMemory, // no memory for the comment text
    RasterNoMemory,  // no memory for the grey raster
    EncodeFailed,    // the encoder refused the picture or ran out of memory
    WriteFailed,     // the bytes could not be written
};

struct SaveResult {
    SaveStatus status = SaveStatus::EncodeFailed;
    QString reason;      // what failed, when status is not Saved
    QString writtenPath; // the name with the type's extension forced on it
    QString notice;      // what the user should know about a save that succeeded ("" mostly)
    bool saved() const { return status == SaveStatus::Saved; }
};

// Which decoder an open uses for a name: WSQ, JPEG 2000 (file or code stream), Type-8 data (in
// the Type-8 mode, for names of no picture type) or the image readers.  Extensions are matched
// without regard to case, so a print named SCAN.WSQ opens as WSQ.
Decoder decoderForName(const QString& name, int mode);

// The working state of opening and saving pictures: the buffers keep the names they have in the
// program's documentation, each owned here and replaced on the next use.  One state per thread
// (the WSQ codec's state is per thread).
class PictureWorkState {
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

    // Decodes input_data_stream by the extension of name.
    OpenResult decodeSource(const QString& name, int mode = kOpenOrdinary);

    // Decodes input_data_stream as WSQ into output_data_stream (width x height bytes), ppi and
    // comment_text only, without building a picture: for callers whose pictures stay grey rasters.
    // The result carries everything but the picture.
    OpenResult decodeWsqRaster();

    // readSource and decodeSource in one.
    OpenResult openFile(const QString& path, int mode = kOpenOrdinary);

    // The bytes of the picture in the type.  WSQ goes through the grey raster (input_data_stream2)
    // with the options' bit rate, resolution (when none is given, the picture's own, else 500) and
    // comment, which are kept in bitrate, ppi and comment_text; the encoded bytes are also left in
    // output_data_stream2.
    SaveResult encode(const QImage& picture, FileType type, const WsqSaveOptions& wsq, QByteArray* bytes);

    // WSQ bytes of the grey raster already in input_data_stream2 (width x height bytes), for
    // callers whose pictures are grey rasters to begin with (no resolution given: 500).
    SaveResult encodeWsqRaster(const WsqSaveOptions& wsq, QByteArray* bytes);

    // The save: forces the type's extension on path, encodes, and writes the file complete or not
    // at all (an existing file stays as it was when anything fails).
    SaveResult saveToFile(const QImage& picture, const QString& path, FileType type,
                          const WsqSaveOptions& wsq);

  private:
    std::optional<OpenResult> sourceProblem(Decoder decoder) const;
    OpenResult decodeWsq();
    OpenResult decodeJpeg2000(const char* format);
    OpenResult decodeWithImageReaders(const QString& extension);
    SaveResult encodeWsq(const QImage& picture, const WsqSaveOptions& wsq, QByteArray* bytes);
};

} // namespace sulcara
