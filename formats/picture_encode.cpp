// The bytes of a picture in each file type but WSQ, which the work state encodes itself.
//
// Grey prints are written as 8-bit grey wherever the type has grey (BMP, JPEG, PNG, TIFF, TGA),
// and the file carries the picture's recorded resolution, or says in its own way that none is
// known: never the made-up default every QImage has.
#include "icns_canvas.h"
#include "jpeg2000.h"
#include "picture_io.h"
#include "picture_pipeline.h"
#include "raster_writers.h"
#include "resolution_files.h"

#include <QBuffer>
#include <QImageWriter>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace sulcara {

namespace {

bool withResolution(const QImage& picture, FileType type, QByteArray* file, QString* error) {
    if (setResolutionInFile(file, type, recordedResolution(picture))) return true;
    *error = QStringLiteral("unable to record the resolution in the %1 file")
                 .arg(QLatin1String(fileTypeRow(type).extension).mid(1));
    return false;
}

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
    QByteArray bytes(reinterpret_cast<const char*>(encoded), encodedLength);
    if (!withResolution(picture, std::strcmp(format, "jp2") == 0 ? FileType::Jp2 : FileType::Jpc, &bytes,
                        error))
        return false;
    *out = std::move(bytes);
    return true;
}

// What Qt's writer gets: 8-bit grey for a grey print (an icon stays colour), else the picture as
// it is; either way without the picture's texts (which would become text chunks and comments in
// the file) and with the recorded resolution as its dots per metre.  `argb` keeps the pixels a colour copy
// refers to.
QImage pictureForQtWriter(const QImage& picture, FileType type, QImage* argb) {
    QImage bare;
    if (type != FileType::Icns && isOpaqueGrey(picture)) {
        bare = bareGreyPicture(picture);
    } else {
        *argb = picture.convertToFormat(QImage::Format_ARGB32);
        bare = QImage(argb->constBits(), argb->width(), argb->height(), argb->bytesPerLine(), argb->format());
    }
    if (bare.isNull()) throw std::bad_alloc();
    if (const std::optional<Resolution> resolution = recordedResolution(picture)) {
        bare.setDotsPerMeterX(resolution->dotsPerMeterX);
        bare.setDotsPerMeterY(resolution->dotsPerMeterY);
    }
    return bare;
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

bool encodeWithQt(const QImage& picture, FileType type, QByteArray* out, QString* error) {
    const char* format = qtImageFormat(type);
    if (std::strcmp(format, "jpeg") == 0 &&
        (picture.width() > kLargestJpegSide || picture.height() > kLargestJpegSide)) {
        *error = QStringLiteral("a JPEG picture can be at most %1 pixels wide and high; this one is %2 x %3")
                     .arg(kLargestJpegSide)
                     .arg(picture.width())
                     .arg(picture.height());
        return false;
    }
    QImage argb;
    const QImage written = pictureForQtWriter(picture, type, &argb);
    QByteArray bytes;
    GrowingBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(written)) {
        // A writer that ran out of buffer only knows that its device failed; the buffer knows why.
        const QString why =
            buffer.ranOutOfMemory() ? QStringLiteral("not enough memory") : writer.errorString();
        *error = QStringLiteral("unable to write %1: %2").arg(QLatin1String(format), why);
        return false;
    }
    buffer.close();
    if (!withResolution(picture, type, &bytes, error)) return false;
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
    case FileType::Tif:
        return encodeTiff(picture, out, error);
    case FileType::Icns:
        return encodeWithQt(icnsCanvas(picture), type, out, error);
    default:
        return encodeWithQt(picture, type, out, error);
    }
}

} // namespace sulcara
