// The bytes of a picture in each of the ten file types.
#include "jpeg2000.h"
#include "picture_io.h"
#include "raster_writers.h"
#include "wsq.h"

#include <QBuffer>
#include <QImageWriter>

#include <cstdlib>
#include <memory>

namespace sulcara {

namespace {

struct FreeDeleter {
    void operator()(unsigned char* bytes) const { std::free(bytes); }
};

bool encodeWsq(const QImage& picture, const WsqSaveOptions& options, QByteArray* out, QString* error) {
    const std::vector<unsigned char> grey = greyRaster(picture);
    unsigned char* encoded = nullptr;
    int encodedLength = 0;
    WSQ_encode_stream(grey.data(), picture.width(), picture.height(), options.bitrate, options.ppi,
                      options.comment.isNull() ? nullptr : options.comment.constData(), &encoded,
                      &encodedLength);
    const std::unique_ptr<unsigned char, FreeDeleter> owner(encoded);
    if (encoded == nullptr || encodedLength <= 0) {
        *error = QStringLiteral("unable to convert image into WSQ format");
        return false;
    }
    *out = QByteArray(reinterpret_cast<const char*>(encoded), encodedLength);
    return true;
}

bool encodeJpeg2000(const QImage& picture, const char* format, QByteArray* out, QString* error) {
    unsigned char* encoded = nullptr;
    int encodedLength = 0;
    const int status = WriteJPEG2000ImageToMemory(picture, &encoded, &encodedLength, format);
    const std::unique_ptr<unsigned char, FreeDeleter> owner(encoded);
    if (status != 0) {
        *error =
            QStringLiteral("unable to write JPEG 2000: %1").arg(QString::fromStdString(lastJpeg2000Error()));
        return false;
    }
    *out = QByteArray(reinterpret_cast<const char*>(encoded), encodedLength);
    return true;
}

const char* qtFormatName(FileType type) {
    switch (type) {
    case FileType::Bmp:
        return "bmp";
    case FileType::Icns:
        return "icns";
    case FileType::Jpg:
        return "jpeg";
    case FileType::Png:
        return "png";
    case FileType::Tif:
        return "tiff";
    default:
        return nullptr;
    }
}

bool encodeWithQt(const QImage& picture, const char* format, QByteArray* out, QString* error) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(picture)) {
        *error = QStringLiteral("unable to write %1: %2").arg(QLatin1String(format), writer.errorString());
        return false;
    }
    *out = std::move(bytes);
    return true;
}

} // namespace

bool encodePicture(const QImage& picture, FileType type, const WsqSaveOptions& wsq, QByteArray* out,
                   QString* error) {
    if (picture.isNull()) {
        *error = QStringLiteral("there is no picture to save");
        return false;
    }
    switch (type) {
    case FileType::Wsq:
        return encodeWsq(picture, wsq, out, error);
    case FileType::Jp2:
        return encodeJpeg2000(picture, "jp2", out, error);
    case FileType::Jpc:
        return encodeJpeg2000(picture, "jpc", out, error);
    case FileType::Gif:
        return encodeGif(picture, out, error);
    case FileType::Tga:
        return encodeTga(picture, out, error);
    default:
        return encodeWithQt(picture, qtFormatName(type), out, error);
    }
}

} // namespace sulcara
