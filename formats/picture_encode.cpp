// The bytes of a picture in each of the ten file types.
#include "jpeg2000.h"
#include "picture_io.h"
#include "raster_writers.h"
#include "wsq.h"

#include <QBuffer>
#include <QImageWriter>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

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
        *error = wsq_ran_out_of_memory()
                     ? QStringLiteral("not enough memory to convert a %1 x %2 picture into WSQ format")
                           .arg(picture.width())
                           .arg(picture.height())
                     : QStringLiteral("unable to convert image into WSQ format");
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

// A memory buffer whose growth fails like a full disk instead of throwing through the writers'
// own (partly C) code.
class GrowingBuffer : public QBuffer {
  public:
    using QBuffer::QBuffer;
    bool ranOutOfMemory() const { return outOfMemory_; }

  protected:
    qint64 writeData(const char* data, qint64 length) override {
        try {
            return QBuffer::writeData(data, length);
        } catch (const std::bad_alloc&) {
            outOfMemory_ = true;
            return -1;
        }
    }

  private:
    bool outOfMemory_ = false;
};

// The largest side a JPEG file can describe.
constexpr int kLargestJpegSide = 65500;

bool encodeWithQt(const QImage& picture, const char* format, QByteArray* out, QString* error) {
    if (std::strcmp(format, "jpeg") == 0 &&
        (picture.width() > kLargestJpegSide || picture.height() > kLargestJpegSide)) {
        *error = QStringLiteral("a JPEG picture can be at most %1 pixels wide and high; this one is %2 x %3")
                     .arg(kLargestJpegSide)
                     .arg(picture.width())
                     .arg(picture.height());
        return false;
    }
    QByteArray bytes;
    GrowingBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(picture)) {
        // A writer that ran out of buffer only knows that its device failed; the buffer knows why.
        const QString why =
            buffer.ranOutOfMemory() ? QStringLiteral("not enough memory") : writer.errorString();
        *error = QStringLiteral("unable to write %1: %2").arg(QLatin1String(format), why);
        return false;
    }
    *out = std::move(bytes);
    return true;
}

bool encodeAs(const QImage& picture, FileType type, const WsqSaveOptions& wsq, QByteArray* out,
              QString* error) {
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

} // namespace

bool encodePicture(const QImage& picture, FileType type, const WsqSaveOptions& wsq, QByteArray* out,
                   QString* error) {
    if (picture.isNull()) {
        *error = QStringLiteral("there is no picture to save");
        return false;
    }
    try {
        return encodeAs(picture, type, wsq, out, error);
    } catch (const std::bad_alloc&) {
        *error = QStringLiteral("not enough memory to encode a %1 x %2 picture")
                     .arg(picture.width())
                     .arg(picture.height());
        return false;
    }
}

} // namespace sulcara
