/*
 * Turns file bytes into an upright ARGB32 picture by trying decoders in turn: stb_image for TGA
 * when the extension names it, then stb_image for 16-bit BMP content, then Qt's reader for the
 * extension's format, then Qt's reader chosen by content. A TGA found by content is handed back to
 * stb_image, not read by Qt. On failure the reason given is the first message LibraryMessages
 * holds, else the first reader's own error text, else a fixed sentence.
 */
#include "image_readers.h"

#include "file_types.h"
#include "library_messages.h"
#include "stb_readers.h"

#include <QBuffer>
#include <QImageIOHandler>
#include <QImageReader>

namespace sulcara {

namespace {

// An icon file holds the same picture at several sizes: the largest is the picture.
QImage largestIcon(QImageReader& reader) {
    // Starts null, with area 0, so the first readable icon always wins; when two icons have equal
    // areas the earlier one stays.
    QImage best;
    const int count = reader.imageCount();
    for (int i = 0; i < count; ++i) {
        if (!reader.jumpToImage(i)) break;
        const QImage icon = reader.read();
        // Areas are taken in 64 bits so that large sides cannot overflow int.
        if (!icon.isNull() && static_cast<qint64>(icon.width()) * icon.height() >
                                  static_cast<qint64>(best.width()) * best.height())
            best = icon;
    }
    return best;
}

enum class QtRead { Read, Failed, IsTga };

// One attempt with Qt's reader of the format (empty: the one the content names).  TGA is never
// read here: the caller decodes it with stb_image.
QtRead readWithQt(const QByteArray& bytes, const char* format, ReaderPicture* out, QString* why) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format != nullptr ? QByteArray(format) : QByteArray());
    reader.setAutoDetectImageFormat(format == nullptr); // the named reader alone, or the content's
    reader.setAutoTransform(true);                      // EXIF orientation of JPEG files as of TIFF files
    const QByteArray found = reader.format();
    if (found == "tga") return QtRead::IsTga;
    const int count = reader.imageCount();
    // Only ICNS files with more than one image are searched for their largest icon; every other
    // format gives its first image.
    QImage picture = found == "icns" && count > 1 ? largestIcon(reader) : reader.read();
    if (picture.isNull()) {
        // Keeps the first failure's text, so when the named reader fails its reason is reported
        // rather than the later content-detected one.
        if (why->isEmpty()) *why = reader.errorString();
        return QtRead::Failed;
    }
    out->picture = std::move(picture);
    // imageCount can be 0 when it is not known, hence at least 1; for example, a three-page TIFF
    // gives count 3 and unit "page".
    out->count = found == "tiff" || found == "gif" ? std::max(count, 1) : 1;
    out->unit = found == "tiff" ? "page" : "frame";
    out->turnedAQuarter = (reader.transformation() & QImageIOHandler::TransformationRotate90) != 0;
    return QtRead::Read;
}

} // namespace

bool readWithImageReaders(const QByteArray& bytes, const QString& extension, ReaderPicture* out,
                          QString* why) {
    LibraryMessages messages;
    QString reason;
    *out = ReaderPicture();
    const bool namedTga = fileTypeForExtension(extension.toLower()) == FileType::Tga;
    if (namedTga) out->picture = readTga(bytes, &reason);
    if (out->picture.isNull() && isSixteenBitBmp(bytes)) out->picture = readSixteenBitBmp(bytes, &reason);
    if (out->picture.isNull()) {
        const std::optional<FileType> type = fileTypeForExtension(extension.toLower());
        const char* named = type ? qtImageFormat(*type) : nullptr;
        QtRead read = named != nullptr ? readWithQt(bytes, named, out, &reason) : QtRead::Failed;
        if (read == QtRead::Failed) read = readWithQt(bytes, nullptr, out, &reason);
        // When the extension already named TGA, stb_image has tried once, so it is not run a
        // second time.
        if (read == QtRead::IsTga && !namedTga) out->picture = readTga(bytes, &reason);
    }
    if (!out->picture.isNull()) out->picture = out->picture.convertToFormat(QImage::Format_ARGB32);
    if (out->picture.isNull()) {
        const QString said = messages.first();
        *why = !said.isEmpty()     ? said
               : !reason.isEmpty() ? reason
                                   : QStringLiteral("not a picture this program reads");
        return false;
    }
    return true;
}

} // namespace sulcara
