/*
 * Opens and saves WSQ pictures as plain grey rasters through a WsqWorkState. A source is first
 * read or taken into input_data_stream, then decoded by the WSQ codec into malloc'd raster and
 * comment buffers that the state owns. Saving encodes the grey raster in input_data_stream2, which
 * needs width and height set first, and copies the codec's output into a QByteArray. decodeWsqGrey
 * and encodeWsqGrey each run one fresh state and move the result out.
 */
#include "wsq_work_state.h"

#include "file_io.h"
#include "wsq.h"

#include <climits>
#include <cstring>
#include <new>
#include <utility>

namespace sulcara {

OpenStatus WsqWorkState::readSource(const QString& path, QString* reason) {
    // Clearing before the read keeps the rule that any failure leaves input_data_stream empty.
    input_data_stream.clear();
    input_stream_length = 0;
    QByteArray bytes;
    bool outOfMemory = false;
    if (!readWholeFile(path, &bytes, reason, kLargestInputFile, &outOfMemory))
        return outOfMemory ? OpenStatus::OutOfMemory : OpenStatus::Unreadable;
    if (bytes.isEmpty()) {
        *reason = QStringLiteral("the file is empty");
        return OpenStatus::Empty;
    }
    takeSource(std::move(bytes));
    return OpenStatus::Opened;
}

void WsqWorkState::takeSource(QByteArray bytes) {
    input_data_stream = std::move(bytes);
    // The codec takes an int length, so the length is clamped to INT_MAX; sourceStatus refuses a
    // source that large before any decode.
    input_stream_length = static_cast<int>(std::min<qsizetype>(input_data_stream.size(), INT_MAX));
}

OpenStatus WsqWorkState::sourceStatus(QString* reason) const {
    if (input_data_stream.isEmpty()) {
        *reason = QStringLiteral("the file is empty");
        return OpenStatus::Empty;
    }
    if (input_data_stream.size() > INT_MAX) {
        *reason = QStringLiteral("the file is too large");
        return OpenStatus::Unreadable;
    }
    return OpenStatus::Opened;
}

OpenStatus WsqWorkState::decodeWsqSource(QString* reason) {
    const OpenStatus source = sourceStatus(reason);
    if (source != OpenStatus::Opened) return source;
    // Each decode hands out fresh buffers: the previous raster and comment go first, so a file
    // without a comment never shows the comment of the file before it.
    output_data_stream.reset();
    comment_text.reset();
    // Zeroing the size means a failed decode never leaves the previous picture's width, height or
    // resolution behind.
    width = height = ppi = 0;
    unsigned char* raster = nullptr;
    char* comment = nullptr;
    const int status =
        WSQ_decode_stream(reinterpret_cast<const unsigned char*>(input_data_stream.constData()),
                          input_stream_length, &raster, &width, &height, &ppi, &comment);
    // Ownership is taken before the status is checked, so buffers from a failed decode are still
    // freed.
    output_data_stream.reset(raster);
    comment_text.reset(comment);
    // Failure is a negative status, no raster, or a zero or negative size; the codec's memory flag
    // picks which reason is given.
    if (status < 0 || raster == nullptr || width <= 0 || height <= 0) {
        *reason = wsq_ran_out_of_memory() ? QStringLiteral("not enough memory to decode this WSQ picture")
                                          : QStringLiteral("not valid WSQ data");
        return OpenStatus::Undecodable;
    }
    return OpenStatus::Opened;
}

SaveStatus WsqWorkState::encodeWsqRaster(const WsqSaveOptions& wsq, QByteArray* bytes, QString* reason) {
    bitrate = wsq.bitrate;
    ppi = wsq.ppi.value_or(kDefaultWsqPpi);
    comment_text.reset();
    // A null comment leaves comment_text null, so the encoder gets a null pointer; an empty,
    // non-null one becomes a buffer holding only the terminator.
    if (!wsq.comment.isNull()) {
        comment_text.reset(static_cast<char*>(std::malloc(static_cast<std::size_t>(wsq.comment.size()) + 1)));
        if (!comment_text) {
            *reason = QStringLiteral("not enough memory");
            return SaveStatus::CommentNoMemory;
        }
        // Copying size + 1 bytes includes QByteArray's trailing NUL, so the codec receives a C
        // string.
        std::memcpy(comment_text.get(), wsq.comment.constData(),
                    static_cast<std::size_t>(wsq.comment.size()) + 1);
    }
    // A 16 x 2 raster must hold exactly 32 bytes; the product is formed in size_t so large sizes
    // cannot overflow int.
    if (input_data_stream2.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        *reason = QStringLiteral("the grey raster does not match its size");
        return SaveStatus::EncodeFailed;
    }
    output_data_stream2.reset();
    output_stream2_length = 0;
    unsigned char* encoded = nullptr;
    WSQ_encode_stream(input_data_stream2.data(), width, height, bitrate, ppi, comment_text.get(), &encoded,
                      &output_stream2_length);
    // Owned before the check, so a partial result is freed on failure.
    output_data_stream2.reset(encoded);
    if (encoded == nullptr || output_stream2_length <= 0) {
        output_stream2_length = 0;
        *reason = wsq_ran_out_of_memory()
                      ? QStringLiteral("not enough memory to convert a %1 x %2 picture into WSQ format")
                            .arg(width)
                            .arg(height)
                      : QStringLiteral("unable to convert image into WSQ format");
        return SaveStatus::EncodeFailed;
    }
    // The copy can throw bad_alloc, which becomes EncodeFailed; output_data_stream2 still holds
    // the encoded bytes.
    try {
        *bytes = QByteArray(reinterpret_cast<const char*>(encoded), output_stream2_length);
    } catch (const std::bad_alloc&) {
        *reason = QStringLiteral("not enough memory");
        return SaveStatus::EncodeFailed;
    }
    return SaveStatus::Saved;
}

bool decodeWsqGrey(QByteArray bytes, DecodedGrey* out, QString* error) {
    WsqWorkState work;
    work.takeSource(std::move(bytes));
    if (work.decodeWsqSource(error) != OpenStatus::Opened) return false;
    out->pixels = std::move(work.output_data_stream);
    out->width = work.width;
    out->height = work.height;
    // The codec reports a missing resolution as 0 or less; callers see 0.
    out->ppi = work.ppi > 0 ? work.ppi : 0;
    // Copies the comment up to its first NUL; no comment gives a null array.
    out->comment = work.comment_text ? QByteArray(work.comment_text.get()) : QByteArray();
    return true;
}

bool encodeWsqGrey(GreyRaster raster, const WsqSaveOptions& wsq, QByteArray* out, QString* error) {
    WsqWorkState work;
    work.width = raster.width;
    work.height = raster.height;
    work.input_data_stream2 = std::move(raster.pixels);
    return work.encodeWsqRaster(wsq, out, error) == SaveStatus::Saved;
}

} // namespace sulcara
