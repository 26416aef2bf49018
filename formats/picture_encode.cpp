// The bytes of a picture in each file type but WSQ, which the work state encodes itself.
#include "icns_canvas.h"
#include "jpeg2000.h"
#include "picture_pipeline.h"
#include "raster_writers.h"

#include <QBuffer>
#include <QImageWriter>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace sulcara {

namespace {

bool encodeJpeg2000(const QImage& picture, const char* format, QByteArray* out, QString* error) {
    unsigned char* encoded = nullptr;
    int encodedLength = 0;
    const int status = WriteJPEG2000ImageToMemory(picture, &encoded, &encodedLength, format);
    const CBuffer<unsigned char> owner(encoded);
    if (status != 0) {
        *error =
            QStringLiteral("unable to write JPEG 2000: %1").arg(QString::fromStdString(lastJpeg2000Error()));
        return false;
    }
    *out = QByteArray(reinterpret_cast<const char*>(encoded), encodedLength);
    return true;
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

} // namespace

bool encodeWithoutWsq(const QImage& picture, FileType type, QByteArray* out, QString* error) {
    switch (type) {
    case FileType::Wsq:
        *error = QStringLiteral("WSQ goes through the work state");
        return false;
    case FileType::Jp2:
        return encodeJpeg2000(picture, "jp2", out, error);
    case FileType::Jpc:
        return encodeJpeg2000(picture, "jpc", out, error);
    case FileType::Gif:
        return encodeGif(picture, out, error);
    case FileType::Tga:
        return encodeTga(picture, out, error);
    case FileType::Icns:
        return encodeWithQt(icnsCanvas(picture), "icns", out, error);
    default:
        return encodeWithQt(picture, qtImageFormat(type), out, error);
    }
}

} // namespace sulcara
