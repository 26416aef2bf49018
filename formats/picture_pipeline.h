// The one open and one save pipeline of the program, without any window.  The window, the
// command-line converter, the batch engine, the certification runs and the benchmarks all open
// and save pictures through a PictureWorkState, so each of them takes exactly the same path.
//
// Failures come back as a status and a short lower-case reason; the caller adds its prefix (the
// window its message box texts, the converter the file name).
#pragma once

#include "file_io.h"
#include "file_types.h"
#include "wsq_work_state.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace sulcara {

// The second argument of the window's open: an ordinary open, or (from the NIST Type-8 page) an
// open that reads a name of none of the picture types as Type-8 signature data.
enum OpenMode : int { kOpenOrdinary = 0, kOpenAsNistType8 = 1 };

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

// The working state of opening and saving pictures: the grey work state (wsq_work_state.h) and
// the pictures around it.  One state per thread (the WSQ codec's state is per thread).
class PictureWorkState : public WsqWorkState {
  public:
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
