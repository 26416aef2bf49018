// Opening and saving pictures: the source's bytes, the decoder chosen by the name, the encoder
// chosen by the type, and the file written whole.
#include "picture_pipeline.h"

#include "icns_canvas.h"
#include "image_readers.h"
#include "jpeg2000.h"
#include "picture_io.h"
#include "raster_writers.h"
#include "resolution_files.h"

#include <cstring>
#include <new>
#include <utility>

namespace sulcara {

// The extension is lowered before lookup, so the mode matters only when it maps to no type. For
// example, SCAN.WSQ gives Wsq in either mode, while a name of no known type gives NistType8 in the
// Type-8 mode and ImageReaders otherwise. Every other known type, PNG or TIFF for instance, goes
// to the image readers.
Decoder decoderForName(const QString& name, int mode) {
    const std::optional<FileType> type = fileTypeForExtension(extensionOf(name).toLower());
    if (type == FileType::Wsq) return Decoder::Wsq;
    if (type == FileType::Jp2) return Decoder::Jpeg2000File;
    if (type == FileType::Jpc) return Decoder::Jpeg2000CodeStream;
    if (mode == kOpenAsNistType8 && !type) return Decoder::NistType8;
    return Decoder::ImageReaders;
}

// ---- Open ----

namespace {

// Only the decoder, status and reason are set; the picture stays null and width, height and ppi
// stay 0, so callers can read nothing from a failure but those three.
OpenResult failure(Decoder decoder, OpenStatus status, const QString& reason) {
    OpenResult result;
    result.decoder = decoder;
    result.status = status;
    result.reason = reason;
    return result;
}

// Width and height are read before the picture is moved into the result, since a moved-from QImage
// is null and would report 0 x 0.
OpenResult opened(Decoder decoder, QImage picture) {
    OpenResult result;
    result.decoder = decoder;
    result.status = OpenStatus::Opened;
    result.width = picture.width();
    result.height = picture.height();
    result.infoLine = sizeInfoLine(result.width, result.height);
    result.picture = std::move(picture);
    return result;
}

// JP2 files and bare code streams go by many names (.jp2, .jpf, .jpc, .j2k, .j2c) that are mixed up
// in practice, so their first bytes decide; bytes of neither kind go by the name.
const char* jpeg2000FormatOf(const QByteArray& bytes, Decoder byName) {
    // Each check needs the whole prefix, so bytes shorter than a signature never match it and fall
    // through to the name.
    static const QByteArray kJp2Signature("\x00\x00\x00\x0cjP  \r\n\x87\n", 12);
    static const QByteArray kCodeStreamStart("\xff\x4f\xff\x51", 4);
    if (bytes.startsWith(kJp2Signature)) return "jp2";
    if (bytes.startsWith(kCodeStreamStart)) return "jpc";
    // Bytes of neither kind still go to the JPEG 2000 reader in the format the name suggested,
    // which then reports them as not valid.
    return byName == Decoder::Jpeg2000File ? "jp2" : "jpc";
}

} // namespace

// decodeWsqSource fills width, height, ppi, comment_text and output_data_stream; the result copies
// the first three and turns a null comment_text into an empty comment. The info line is built from
// these same values, so it always matches the fields of the result.
OpenResult PictureWorkState::decodeWsqRaster() {
    QString reason;
    const OpenStatus status = decodeWsqSource(&reason);
    if (status != OpenStatus::Opened) return failure(Decoder::Wsq, status, reason);
    OpenResult result;
    result.decoder = Decoder::Wsq;
    result.status = OpenStatus::Opened;
    result.width = width;
    result.height = height;
    result.ppi = ppi;
    result.comment = comment_text ? QByteArray(comment_text.get()) : QByteArray();
    result.infoLine = wsqInfoLine(width, height, ppi, result.comment);
    return result;
}

// The raster decode runs first, so a bad WSQ file fails before any picture memory is asked for. A
// null picture from pictureFromGrey is taken as running out of memory for width x height pixels.
OpenResult PictureWorkState::decodeWsq() {
    OpenResult result = decodeWsqRaster();
    if (!result.opened()) return result;
    QImage picture = pictureFromGrey(output_data_stream.get(), width, height);
    if (picture.isNull()) {
        return failure(Decoder::Wsq, OpenStatus::Undecodable,
                       QStringLiteral("not enough memory for a %1 x %2 picture").arg(width).arg(height));
    }
    if (ppi > 0) recordPpi(&picture, ppi); // -1 or 0: the file records none
    result.picture = std::move(picture);
    return result;
}

// The format string, already chosen by the bytes, also picks which decoder the result names. A
// nonzero return and a null picture both count as failure, and the reason carries the adapter's
// last error text.
OpenResult PictureWorkState::decodeJpeg2000(const char* format) {
    const Decoder decoder =
        std::strcmp(format, "jp2") == 0 ? Decoder::Jpeg2000File : Decoder::Jpeg2000CodeStream;
    QImage picture;
    if (ReadJPEG2000ImageFromMemory(reinterpret_cast<const unsigned char*>(input_data_stream.constData()),
                                    input_stream_length, picture, format) != 0 ||
        picture.isNull()) {
        return failure(
            decoder, OpenStatus::Undecodable,
            QStringLiteral("not valid JPEG 2000 data: %1").arg(QString::fromStdString(lastJpeg2000Error())));
    }
    return opened(decoder, std::move(picture));
}

// The extension names the reader to try first; when that one cannot read the bytes, the content
// decides, so a PNG called .jpg opens as well.  A file of several pages or frames shows its first
// and says so.
OpenResult PictureWorkState::decodeWithImageReaders(const QString& extension) {
    // The resolution is read from the source bytes, because the readers' own dots per metre may be
    // a made-up default. When the reader turned the picture a quarter, across and down trade
    // places, so the two values are swapped to match the shown picture. A missing resolution
    // clears any mark via recordResolution.
    ReaderPicture read;
    QString why;
    if (!readWithImageReaders(input_data_stream, extension, &read, &why))
        return failure(Decoder::ImageReaders, OpenStatus::Undecodable, why);
    std::optional<Resolution> resolution = resolutionInFile(input_data_stream);
    if (resolution && read.turnedAQuarter) std::swap(resolution->dotsPerMeterX, resolution->dotsPerMeterY);
    recordResolution(&read.picture, resolution);
    OpenResult result = opened(Decoder::ImageReaders, std::move(read.picture));
    // Only files of several pages or frames get the suffix. For example, a count of 4 appends a
    // comma, the reader's unit word, then "1 of 4".
    if (read.count > 1)
        result.infoLine += QStringLiteral(", %1 1 of %2").arg(QLatin1String(read.unit)).arg(read.count);
    return result;
}

// Returns a ready failure for the given decoder when the source is not usable, and nothing when
// decoding may go on.
std::optional<OpenResult> PictureWorkState::sourceProblem(Decoder decoder) const {
    QString reason;
    const OpenStatus status = sourceStatus(&reason);
    if (status != OpenStatus::Opened) return failure(decoder, status, reason);
    return std::nullopt;
}

// The source status is checked before any decoder runs, so each decoder can assume
// input_data_stream holds readable bytes. A std::bad_alloc thrown by any decoder becomes an
// Undecodable result instead of leaving this method.
OpenResult PictureWorkState::decodeSource(const QString& name, int mode) {
    const Decoder decoder = decoderForName(name, mode);
    if (std::optional<OpenResult> problem = sourceProblem(decoder)) return *problem;
    try {
        switch (decoder) {
        case Decoder::Wsq:
            return decodeWsq();
        case Decoder::Jpeg2000File:
        case Decoder::Jpeg2000CodeStream:
            return decodeJpeg2000(jpeg2000FormatOf(input_data_stream, decoder));
        case Decoder::NistType8:
            // Type-8 data is not decoded here. The status tells the caller to handle the source
            // itself, so no reason is given.
            return failure(decoder, OpenStatus::NistType8Source, QString());
        case Decoder::ImageReaders:
            // Image readers leave the switch and are handled after it, so every path of the switch
            // and the call below returns a result.
            break;
        }
        return decodeWithImageReaders(extensionOf(name));
    } catch (const std::bad_alloc&) {
        return failure(decoder, OpenStatus::Undecodable,
                       QStringLiteral("not enough memory to decode the picture"));
    }
}

// A read failure still names the decoder the name would have chosen, so callers see the same
// decoder whether reading or decoding failed.
OpenResult PictureWorkState::openFile(const QString& path, int mode) {
    QString reason;
    const OpenStatus read = readSource(path, &reason);
    if (read != OpenStatus::Opened) return failure(decoderForName(path, mode), read, reason);
    return decodeSource(path, mode);
}

// ---- Save ----

namespace {

// The status and reason are the only fields set; writtenPath and notice stay empty until
// saveToFile fills the path.
SaveResult saveFailure(SaveStatus status, const QString& reason) {
    SaveResult result;
    result.status = status;
    result.reason = reason;
    return result;
}

} // namespace

// width and height are set before the raster because encodeWsqRaster encodes input_data_stream2 as
// width x height bytes. When greyRaster runs out of memory, the raster is emptied so no stale or
// partial raster is left for a later encode.
SaveResult PictureWorkState::encodeWsq(const QImage& picture, const WsqSaveOptions& wsq, QByteArray* bytes) {
    width = picture.width();
    height = picture.height();
    try {
        input_data_stream2 = greyRaster(picture);
    } catch (const std::bad_alloc&) {
        input_data_stream2 = {};
        return saveFailure(SaveStatus::RasterNoMemory, QStringLiteral("not enough memory"));
    }
    WsqSaveOptions withResolution = wsq;
    // ppiForWsq takes the asked ppi first, then the picture's recorded one, then the default.
    withResolution.ppi = ppiForWsq(picture, wsq.ppi);
    return encodeWsqRaster(withResolution, bytes);
}

SaveResult PictureWorkState::encodeWsqRaster(const WsqSaveOptions& wsq, QByteArray* bytes) {
    QString reason;
    // The qualified call reaches the base class's encoder; an unqualified one would call this
    // method again.
    const SaveStatus status = WsqWorkState::encodeWsqRaster(wsq, bytes, &reason);
    if (status != SaveStatus::Saved) return saveFailure(status, reason);
    return SaveResult{SaveStatus::Saved, QString(), QString(), QString()};
}

// A null picture is refused before any encoder runs. WSQ catches its own raster allocation failure
// as RasterNoMemory, while a std::bad_alloc from any other encoding step becomes EncodeFailed with
// the picture's size in the reason.
SaveResult PictureWorkState::encode(const QImage& picture, FileType type, const WsqSaveOptions& wsq,
                                    QByteArray* bytes) {
    if (picture.isNull())
        return saveFailure(SaveStatus::NoPicture, QStringLiteral("there is no picture to save"));
    try {
        if (type == FileType::Wsq) return encodeWsq(picture, wsq, bytes);
        QString reason;
        if (!encodeWithoutWsq(picture, type, bytes, &reason))
            return saveFailure(SaveStatus::EncodeFailed, reason);
        SaveResult saved{SaveStatus::Saved, QString(), QString(), QString()};
        // Only ICNS saves carry a notice, taken from the picture's size.
        if (type == FileType::Icns) saved.notice = icnsScalingNote(picture.size());
        return saved;
    } catch (const std::bad_alloc&) {
        return saveFailure(SaveStatus::EncodeFailed,
                           QStringLiteral("not enough memory to encode a %1 x %2 picture")
                               .arg(picture.width())
                               .arg(picture.height()));
    }
}

// The file is written only after encoding succeeded, and only through writeFileAtomically. A
// failed encode or write therefore leaves any existing file at target unchanged.
SaveResult PictureWorkState::saveToFile(const QImage& picture, const QString& path, FileType type,
                                        const WsqSaveOptions& wsq) {
    const QString target = withForcedExtension(path, type);
    QByteArray bytes;
    SaveResult result = encode(picture, type, wsq, &bytes);
    if (result.saved() && !writeFileAtomically(target, bytes, &result.reason))
        result.status = SaveStatus::WriteFailed;
    // The path is filled in whether or not the save succeeded, so a caller can name the file it
    // tried to write.
    result.writtenPath = target;
    return result;
}

} // namespace sulcara
