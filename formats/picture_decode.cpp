// A picture from the bytes of a file, chosen by the file's extension.
#include "jpeg2000.h"
#include "picture_io.h"
#include "wsq.h"

#include <QBuffer>
#include <QImageReader>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace sulcara {

namespace {

// Owns the two buffers WSQ_decode_stream hands back and frees them with std::free on every way out
// of decodeWsq, including a bad_alloc unwinding from pictureFromGrey.
struct WsqOutputs {
    unsigned char* raster = nullptr;
    char* comment = nullptr;
    ~WsqOutputs() {
        std::free(raster);
        std::free(comment);
    }
};

bool decodeWsq(const QByteArray& bytes, DecodedPicture* out, QString* error) {
    WsqOutputs outputs;
    int width = 0, height = 0, ppi = 0;
    WSQ_decode_stream(reinterpret_cast<const unsigned char*>(bytes.constData()),
                      static_cast<int>(bytes.size()), &outputs.raster, &width, &height, &ppi,
                      &outputs.comment);
    // Failure is judged from the outputs; wsq_ran_out_of_memory then tells lack of memory apart
    // from bad data.
    if (outputs.raster == nullptr || width <= 0 || height <= 0) {
        *error = wsq_ran_out_of_memory() ? QStringLiteral("not enough memory to decode this WSQ picture")
                                         : QStringLiteral("unable to open image: not valid WSQ data");
        return false;
    }
    // pictureFromGrey gives a null picture when the ARGB32 copy cannot be allocated.
    QImage picture = pictureFromGrey(outputs.raster, width, height);
    if (picture.isNull()) {
        *error = QStringLiteral("not enough memory for a %1 x %2 picture").arg(width).arg(height);
        return false;
    }
    *out = DecodedPicture{std::move(picture),
                          true,
                          width,
                          height,
                          ppi,
                          outputs.comment ? QByteArray(outputs.comment) : QByteArray()};
    return true;
}

// A non-zero status means failure and lastJpeg2000Error supplies the reason; these files report no
// resolution (0) and no comment.
bool decodeJpeg2000(const QByteArray& bytes, const char* format, DecodedPicture* out, QString* error) {
    QImage picture;
    if (ReadJPEG2000ImageFromMemory(reinterpret_cast<const unsigned char*>(bytes.constData()),
                                    static_cast<int>(bytes.size()), picture, format) != 0) {
        *error = QStringLiteral("unable to open JPEG 2000 image: %1")
                     .arg(QString::fromStdString(lastJpeg2000Error()));
        return false;
    }
    *out = DecodedPicture{picture, false, picture.width(), picture.height(), 0, QByteArray()};
    return true;
}

// An empty format lets QImageReader pick a reader from the content; the error is only set when
// still empty, so the first failure's reason survives the second try.
QImage readWithQt(const QByteArray& bytes, const QByteArray& format, QString* error) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    QImage picture = reader.read();
    if (picture.isNull() && error->isEmpty()) *error = reader.errorString();
    return picture;
}

// The extension names the reader to try first; when that one cannot read the bytes, Qt looks at
// the content, so a PNG called .jpg opens as well (and TGA, which has no signature, still opens
// by its name).
bool decodeWithQt(const QByteArray& bytes, const QString& extensionWithDot, DecodedPicture* out,
                  QString* error) {
    QString why;
    // ".JPG" becomes "jpg"; an empty extension or a lone "." gives an empty name and skips
    // straight to content detection.
    const QByteArray named = extensionWithDot.mid(1).toLower().toLatin1();
    QImage picture = named.isEmpty() ? QImage() : readWithQt(bytes, named, &why);
    if (picture.isNull()) picture = readWithQt(bytes, QByteArray(), &why);
    if (picture.isNull()) {
        *error = QStringLiteral("unable to open image: %1").arg(why);
        return false;
    }
    // Every Qt-read picture leaves as ARGB32, the same format pictureFromGrey gives WSQ pictures.
    picture = picture.convertToFormat(QImage::Format_ARGB32);
    *out = DecodedPicture{picture, false, picture.width(), picture.height(), 0, QByteArray()};
    return true;
}

bool decodeBytes(const QByteArray& bytes, const QString& extensionWithDot, DecodedPicture* out,
                 QString* error) {
    if (bytes.isEmpty()) {
        *error = QStringLiteral("unable to read image file: it is empty");
        return false;
    }
    // The WSQ and JPEG 2000 calls take an int length, so larger inputs are refused before the
    // cast.
    if (bytes.size() > INT_MAX) {
        *error = QStringLiteral("unable to open image: the file is too large");
        return false;
    }
    // The comparisons are exact and case-sensitive: ".WSQ" or ".JP2" goes to Qt's readers instead.
    if (extensionWithDot == QLatin1String(".wsq")) return decodeWsq(bytes, out, error);
    if (extensionWithDot == QLatin1String(".jp2")) return decodeJpeg2000(bytes, "jp2", out, error);
    if (extensionWithDot == QLatin1String(".jpc")) return decodeJpeg2000(bytes, "jpc", out, error);
    return decodeWithQt(bytes, extensionWithDot, out, error);
}

} // namespace

bool decodePicture(const QByteArray& bytes, const QString& extensionWithDot, DecodedPicture* out,
                   QString* error) {
    // Turns a bad_alloc thrown by any decoder, or by the copies into *out, into an ordinary
    // failure.
    try {
        return decodeBytes(bytes, extensionWithDot, out, error);
    } catch (const std::bad_alloc&) {
        *error = QStringLiteral("not enough memory to decode the picture");
        return false;
    }
}

} // namespace sulcara
