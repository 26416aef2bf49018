// TIFF through libtiff, in memory: 8-bit grey for a grey print, else RGB (RGBA when a pixel is
// not opaque), Deflate with the horizontal predictor (lossless; on a print's noise it is where
// LZW gains little or nothing), rows top first, and the resolution in inches or centimetres, or
// the unit "none" at 1:1 when none is known.
#include "picture_io.h"
#include "raster_writers.h"
#include "resolution.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace sulcara {

namespace {

// The file libtiff writes into, and what went wrong while it did.
struct MemoryTiff {
    QByteArray bytes;
    qint64 position = 0;
    bool outOfMemory = false;
    QString firstError;
};

MemoryTiff& fileOf(thandle_t handle) {
    return *static_cast<MemoryTiff*>(handle);
}

// libtiff is C: a buffer that cannot grow is a failed write, never an exception through it.
tmsize_t writeBytes(thandle_t handle, void* data, tmsize_t size) {
    MemoryTiff& file = fileOf(handle);
    try {
        // A write past the current end grows the buffer to reach it, while a write inside the
        // buffer overwrites in place without changing its size; if growing fails, the catch below
        // reports it.
        if (file.position + size > file.bytes.size()) file.bytes.resize(file.position + size);
        std::memcpy(file.bytes.data() + file.position, data, static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        file.outOfMemory = true;
        return -1;
    }
    // The position moves only after the copy has succeeded, so a failed write leaves it where it
    // was.
    file.position += size;
    return size;
}

tmsize_t readBytes(thandle_t handle, void* data, tmsize_t size) {
    MemoryTiff& file = fileOf(handle);
    // After a seek past the end the position is beyond the bytes, so nothing is available and the
    // read returns 0 bytes instead of reading outside the buffer.
    const qint64 available = std::max<qint64>(0, file.bytes.size() - file.position);
    const qint64 count = std::min<qint64>(available, size);
    if (count > 0) std::memcpy(data, file.bytes.constData() + file.position, static_cast<std::size_t>(count));
    file.position += count;
    return count;
}

toff_t seekTo(thandle_t handle, toff_t offset, int whence) {
    MemoryTiff& file = fileOf(handle);
    // Any whence other than SEEK_CUR or SEEK_END counts from the start. The position is not
    // clamped: a seek 100 bytes past the end of a 50-byte file leaves it at 150, and the next
    // write grows the buffer to reach it.
    const qint64 base = whence == SEEK_CUR ? file.position : whence == SEEK_END ? file.bytes.size() : 0;
    file.position = base + static_cast<qint64>(offset);
    return static_cast<toff_t>(file.position);
}

// Nothing to release here: the bytes stay in the MemoryTiff, and encodeTiff takes them after the
// TIFF is closed.
int closeFile(thandle_t) {
    return 0;
}
toff_t sizeOf(thandle_t handle) {
    return static_cast<toff_t>(fileOf(handle).bytes.size());
}
// Returning 0 reports that the file cannot be mapped, so libtiff works only through the read,
// write and seek callbacks.
int noMapping(thandle_t, void**, toff_t*) {
    return 0;
}
void noUnmapping(thandle_t, void*, toff_t) {}

// Per file, so that writers on several threads keep their messages apart.
[[gnu::format(printf, 4, 0)]] int keepFirstError(TIFF*, void* user, const char*, const char* format,
                                                 va_list arguments) {
    MemoryTiff& file = *static_cast<MemoryTiff*>(user);
    // Only the first message is kept; failure() reports it whichever step failed later.
    if (file.firstError.isEmpty()) {
        char text[256];
        // A message longer than the 255 characters that fit in text is cut short.
        std::vsnprintf(text, sizeof text, format, arguments);
        file.firstError = QString::fromLocal8Bit(text);
    }
    return 1;
}
int ignoreWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// The handlers are set through open options with the MemoryTiff as their user data, so each file's
// messages reach only that file. This returns null when the options cannot be allocated or the
// open fails; in the second case firstError may hold libtiff's reason.
TiffPtr openForWriting(MemoryTiff* file) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, keepFirstError, file);
    TIFFOpenOptionsSetWarningHandlerExtR(options, ignoreWarning, file);
    TiffPtr tiff(TIFFClientOpenExt("picture.tif", "w", file, readBytes, writeBytes, seekTo, closeFile, sizeOf,
                                   noMapping, noUnmapping, options));
    TIFFOpenOptionsFree(options);
    return tiff;
}

enum class Layout { Grey, Rgb, Rgba };

// Grey when isOpaqueGrey accepts the picture. Otherwise the scan stops at the first pixel that is
// not fully opaque and picks Rgba, and a colour picture that is opaque everywhere is Rgb.
Layout layoutOf(const QImage& argb) {
    if (isOpaqueGrey(argb)) return Layout::Grey;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(row[x]) != 255) return Layout::Rgba;
    }
    return Layout::Rgb;
}

// This is also the byte count of one pixel in a row, since every sample has 8 bits.
int samplesOf(Layout layout) {
    return layout == Layout::Grey ? 1 : layout == Layout::Rgb ? 3 : 4;
}

// Without a resolution, the unit is "none" with a 1:1 ratio. A whole number of pixels per inch is
// written in inches. Anything else is written per centimetre: for example, 3937 dots per metre
// becomes 39.37 per centimetre.
void setResolution(TIFF* tiff, std::optional<Resolution> resolution) {
    if (!resolution) {
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_NONE);
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 1.0f);
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 1.0f);
    } else if (resolution->isWholePpi()) {
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<float>(resolution->ppi()));
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<float>(resolution->ppi()));
    } else {
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<float>(resolution->dotsPerMeterX / 100.0));
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<float>(resolution->dotsPerMeterY / 100.0));
    }
}

void setFields(TIFF* tiff, const QImage& argb, Layout layout, std::optional<Resolution> resolution) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(argb.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(argb.height()));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samplesOf(layout));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                 layout == Layout::Grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    if (layout == Layout::Rgba) {
        // Format_ARGB32 keeps straight, non-premultiplied alpha, so the fourth sample is declared
        // as unassociated alpha.
        const std::uint16_t unassociatedAlpha[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, unassociatedAlpha);
    }
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    // This comes after the fields that give a row's size (width, bits and samples per pixel),
    // because libtiff derives its default strip size from them; 0 asks for libtiff's own default.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    setResolution(tiff, resolution);
}

// Grey rows take only the red channel, one byte per pixel; RGB rows take three bytes per pixel and
// RGBA rows four. The row must hold width times samplesOf(layout) bytes.
void fillRow(const QImage& argb, int y, Layout layout, std::vector<unsigned char>* row) {
    const auto* pixels = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    unsigned char* out = row->data();
    for (int x = 0; x < argb.width(); ++x) {
        const QRgb pixel = pixels[x];
        *out++ = static_cast<unsigned char>(qRed(pixel));
        if (layout == Layout::Grey) continue;
        *out++ = static_cast<unsigned char>(qGreen(pixel));
        *out++ = static_cast<unsigned char>(qBlue(pixel));
        if (layout == Layout::Rgba) *out++ = static_cast<unsigned char>(qAlpha(pixel));
    }
}

// Running out of memory is reported ahead of libtiff's message, because a failed write in
// writeBytes is what leads libtiff to raise its own error.
QString failure(const MemoryTiff& file, const char* step) {
    if (file.outOfMemory) return QStringLiteral("not enough memory to write the TIFF picture");
    return QStringLiteral("TIFF %1 failed: %2")
        .arg(QLatin1String(step),
             file.firstError.isEmpty() ? QStringLiteral("unknown error") : file.firstError);
}

} // namespace

bool encodeTiff(const QImage& picture, QByteArray* out, QString* error) {
    // Converting a null picture gives a null picture, so one check covers both cases; the message
    // then depends on whether the input itself was null.
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    if (argb.isNull()) {
        *error = picture.isNull() ? QStringLiteral("there is no picture to write as TIFF")
                                  : QStringLiteral("not enough memory to write the TIFF picture");
        return false;
    }
    const Layout layout = layoutOf(argb);
    // One row buffer, sized for the layout, is refilled for every scanline.
    std::vector<unsigned char> row(static_cast<std::size_t>(argb.width()) * samplesOf(layout));
    MemoryTiff file;
    {
        TiffPtr tiff = openForWriting(&file);
        if (!tiff) {
            *error = failure(file, "set-up");
            return false;
        }
        // The resolution is read from the picture as given, not from the converted copy.
        setFields(tiff.get(), argb, layout, recordedResolution(picture));
        for (int y = 0; y < argb.height(); ++y) {
            fillRow(argb, y, layout, &row);
            // Rows go out strictly in order from 0, one scanline at a time, into compressed
            // strips.
            if (TIFFWriteScanline(tiff.get(), row.data(), static_cast<std::uint32_t>(y), 0) != 1) {
                *error = failure(file, "row");
                return false;
            }
        }
        if (TIFFWriteDirectory(tiff.get()) != 1) {
            *error = failure(file, "directory");
            return false;
        }
    }
    // TIFFClose returns nothing, so a failure while closing shows only as a failed write or a
    // recorded error.
    if (file.outOfMemory || !file.firstError.isEmpty()) {
        *error = failure(file, "close");
        return false;
    }
    *out = std::move(file.bytes);
    return true;
}

} // namespace sulcara
