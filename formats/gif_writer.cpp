// GIF through giflib.  Pictures of at most 256 colours (every grey fingerprint) keep their exact
// colours; richer ones are reduced to a 256-colour table by Qt.  GIF has no partial alpha, so
// alpha is dropped.
#include "raster_writers.h"

#include <gif_lib.h>

#include <cstring>
#include <memory>
#include <new>

namespace sulcara {

namespace {

constexpr int kGifMaxSide = 65535;
constexpr int kPaletteSize = 256;

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int ignored = 0;
        EGifCloseFile(gif, &ignored);
    }
};
struct MapFreer {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

// giflib is C: a buffer that cannot grow is a short write to it, never an exception through it.
int appendToByteArray(GifFileType* gif, const GifByteType* bytes, int count) {
    try {
        static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), count);
        return count;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

std::unique_ptr<ColorMapObject, MapFreer> paletteOf(const QImage& indexed) {
    std::unique_ptr<ColorMapObject, MapFreer> map(GifMakeMapObject(kPaletteSize, nullptr));
    if (!map) return map;
    const QList<QRgb> table = indexed.colorTable();
    for (int i = 0; i < kPaletteSize; ++i) {
        const QRgb colour = i < table.size() ? table[i] : qRgb(0, 0, 0);
        map->Colors[i] =
            GifColorType{static_cast<GifByteType>(qRed(colour)), static_cast<GifByteType>(qGreen(colour)),
                         static_cast<GifByteType>(qBlue(colour))};
    }
    return map;
}

QString gifFailure(const char* step, int code) {
    // The only thing written to is the memory buffer, which fails only when it cannot grow.
    if (code == E_GIF_ERR_WRITE_FAILED) return QStringLiteral("not enough memory to write the GIF picture");
    const char* text = GifErrorString(code);
    return QStringLiteral("GIF %1 failed: %2")
        .arg(QLatin1String(step), QLatin1String(text ? text : "unknown error"));
}

bool writeRows(GifFileType* gif, QImage& indexed, QString* error) {
    for (int y = 0; y < indexed.height(); ++y) {
        if (EGifPutLine(gif, indexed.scanLine(y), indexed.width()) == GIF_ERROR) {
            *error = gifFailure("row", gif->Error);
            return false;
        }
    }
    return true;
}

} // namespace

bool encodeGif(const QImage& picture, QByteArray* out, QString* error) {
    if (picture.isNull()) {
        *error = QStringLiteral("there is no picture to write as GIF");
        return false;
    }
    if (picture.width() > kGifMaxSide || picture.height() > kGifMaxSide) {
        *error = QStringLiteral("GIF cannot hold a picture larger than 65535 x 65535");
        return false;
    }
    QImage indexed = picture.convertToFormat(QImage::Format_RGB32).convertToFormat(QImage::Format_Indexed8);
    auto palette = paletteOf(indexed);
    if (indexed.isNull() || !palette) {
        *error = QStringLiteral("not enough memory to write the GIF picture");
        return false;
    }
    QByteArray bytes;
    int openError = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(EGifOpen(&bytes, appendToByteArray, &openError));
    if (!gif) {
        *error = gifFailure("set-up", openError);
        return false;
    }
    const int width = indexed.width(), height = indexed.height();
    if (EGifPutScreenDesc(gif.get(), width, height, 8, 0, palette.get()) == GIF_ERROR ||
        EGifPutImageDesc(gif.get(), 0, 0, width, height, false, nullptr) == GIF_ERROR) {
        *error = gifFailure("header", gif->Error);
        return false;
    }
    if (!writeRows(gif.get(), indexed, error)) return false;
    int closeError = 0;
    if (EGifCloseFile(gif.release(), &closeError) == GIF_ERROR) {
        *error = gifFailure("trailer", closeError);
        return false;
    }
    *out = std::move(bytes);
    return true;
}

} // namespace sulcara
