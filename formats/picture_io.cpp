/*
 * Converts between QImage and 8-bit grey rasters, tests whether a picture is opaque grey, and
 * offers encode, decode, save and load as single calls. Each of those four builds a fresh
 * PictureWorkState, runs one step on it and turns its result into a bool, writing the reason only
 * on failure. A conversion that yields a null copy of a non-null picture is raised as
 * std::bad_alloc rather than passed on, so a lack of memory is not mistaken for an empty picture.
 * The two info-line helpers build the text describing a picture's size and WSQ details.
 */
#include "picture_io.h"

#include <cstring>
#include <new>
#include <utility>

namespace sulcara {

// Colour pixels become the integer mean of red, green and blue with alpha ignored: (200, 100, 0)
// gives 100. A null picture gives an empty raster.
std::vector<unsigned char> greyRaster(const QImage& picture) {
    const QImage::Format format = picture.format();
    // A grey picture's pixels are their own raster; RGB32 and ARGB32 are read as they are.
    const bool direct = format == QImage::Format_Grayscale8 || format == QImage::Format_RGB32 ||
                        format == QImage::Format_ARGB32;
    const QImage source = direct ? picture : picture.convertToFormat(QImage::Format_ARGB32);
    // A null copy of a non-null picture is taken as lack of memory.
    if (source.isNull() && !picture.isNull()) throw std::bad_alloc(); // no memory for the converted copy
    const int width = source.width();
    const int height = source.height();
    const auto rowLength = static_cast<std::size_t>(width);
    std::vector<unsigned char> grey(rowLength * static_cast<std::size_t>(height));
    unsigned char* out = grey.data();
    for (int y = 0; y < height; ++y, out += rowLength) {
        if (format == QImage::Format_Grayscale8) {
            // Rows are copied one by one because a Grayscale8 scan line is padded to a multiple of
            // 4 bytes, so bytesPerLine can exceed width.
            std::memcpy(out, source.constScanLine(y), rowLength);
            continue;
        }
        const auto* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < width; ++x)
            out[x] = static_cast<unsigned char>((qRed(row[x]) + qGreen(row[x]) + qBlue(row[x])) / 3);
    }
    return grey;
}

// grey must hold width x height bytes, row-major; each pixel is written opaque.
QImage pictureFromGrey(const unsigned char* grey, int width, int height) {
    QImage picture(width, height, QImage::Format_ARGB32);
    if (picture.isNull()) // no memory for it (or no size): the caller reports a null picture
        return picture;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // y is widened to size_t before multiplying, so large pictures do not overflow int.
            const int g = grey[static_cast<std::size_t>(y) * width + x];
            row[x] = qRgba(g, g, g, 255);
        }
    }
    return picture;
}

bool isOpaqueGrey(const QImage& picture) {
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    if (argb.isNull() && !picture.isNull()) throw std::bad_alloc();
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            // qIsGray requires red, green and blue to be equal; any translucent or coloured pixel
            // ends the scan.
            if (qAlpha(row[x]) != 255 || !qIsGray(row[x])) return false;
        }
    }
    // A null picture is reported as not grey.
    return !argb.isNull();
}

QImage bareGreyPicture(const QImage& picture) {
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    QImage grey(argb.width(), argb.height(), QImage::Format_Grayscale8);
    if (argb.isNull() || grey.isNull()) return QImage();
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        uchar* out = grey.scanLine(y);
        for (int x = 0; x < argb.width(); ++x)
            out[x] = static_cast<uchar>(qRed(row[x]));
    }
    return grey;
}

// *out is left to the work state; *error is only written on failure.
bool encodePicture(const QImage& picture, FileType type, const WsqSaveOptions& wsq, QByteArray* out,
                   QString* error) {
    PictureWorkState work;
    const SaveResult result = work.encode(picture, type, wsq, out);
    if (!result.saved()) *error = result.reason;
    return result.saved();
}

namespace {
DecodedPicture decodedFrom(const OpenResult& result) {
    // The second field is true exactly when the WSQ decoder opened the picture.
    return DecodedPicture{result.picture, result.decoder == Decoder::Wsq,
                          result.width,   result.height,
                          result.ppi,     result.comment};
}
} // namespace

bool decodePicture(const QByteArray& bytes, const QString& extensionWithDot, DecodedPicture* out,
                   QString* error) {
    PictureWorkState work;
    work.takeSource(bytes);
    const OpenResult result = work.decodeSource(extensionWithDot);
    if (!result.opened()) {
        *error = result.reason;
        return false;
    }
    *out = decodedFrom(result);
    return true;
}

bool savePictureToFile(const QImage& picture, const QString& path, FileType type, const WsqSaveOptions& wsq,
                       QString* writtenPath, QString* error) {
    PictureWorkState work;
    const SaveResult result = work.saveToFile(picture, path, type, wsq);
    // writtenPath is filled whenever given, even when saving fails.
    if (writtenPath) *writtenPath = result.writtenPath;
    if (!result.saved()) *error = result.reason;
    return result.saved();
}

bool loadPictureFromFile(const QString& path, DecodedPicture* out, QString* error) {
    PictureWorkState work;
    const OpenResult result = work.openFile(path);
    if (!result.opened()) {
        *error = QStringLiteral("%1: %2").arg(path, result.reason);
        return false;
    }
    *out = decodedFrom(result);
    return true;
}

QString sizeInfoLine(int width, int height) {
    return QStringLiteral("Image info: width = ") + QString::number(width) + QStringLiteral(", height = ") +
           QString::number(height);
}

// For 500 x 600 at 500 ppi: "Image info: width = 500, height = 600, dpi = 500, Comments: "
// followed by the comment read as local 8-bit text.
QString wsqInfoLine(int width, int height, int ppi, const QByteArray& comment) {
    return sizeInfoLine(width, height) + QStringLiteral(", dpi = ") + QString::number(ppi) +
           QStringLiteral(", Comments: ") + QString::fromLocal8Bit(comment);
}

} // namespace sulcara
