// The converter with the picture formats: every conversion of sulcara-convert that the small
// front program (convert_front.cpp) does not do itself, with the same code the window uses to
// open and save.  It is installed beside the front and started by it; on its own it does
// everything the front does as well.
#include "batch_commands.h"
#include "convert_options.h"
#include "convert_steps.h"
#include "file_types.h"
#include "grp4.h"
#include "icns_canvas.h"
#include "picture_io.h"
#include "thumbnail.h"
#include "type8.h"

#include <QCoreApplication>

#include <cstdio>
#include <new>

#include <tiffio.h>

namespace sulcara::convert {
namespace {

// NIST Type-8 data (.bin with its .txt side file).  The Type-8 layer's texts begin "Error: " and
// already say what failed; the Group 4 codec's own lines are left out so that a failure stays one line.
struct QuietGroup4 {
    QuietGroup4() {
        grp4_set_diagnostic_sink([](const char*, void*) {}, nullptr);
    }
    ~QuietGroup4() { grp4_set_diagnostic_sink(nullptr, nullptr); }
    QuietGroup4(const QuietGroup4&) = delete;
    QuietGroup4& operator=(const QuietGroup4&) = delete;
};

QString type8Message(const QString& action, const QString& path, const QString& text) {
    QString reason = text;
    if (reason.startsWith(QLatin1String("Error: "))) reason.remove(0, 7);
    if (reason.startsWith(QLatin1String("cannot "))) return reason;
    return QStringLiteral("%1 %2: %3").arg(action, path, reason);
}

type8::Compression type8Compression(const QString& form) {
    return form == QLatin1String("g4") ? type8::Compression::Facsimile : type8::Compression::Uncompressed;
}

bool readType8(const Options& o, QImage* picture, QString* error) {
    type8::ReadRequest request;
    request.dataPath = o.input;
    if (o.width > 0) request.width = o.width;
    if (o.height > 0) request.height = o.height;
    if (!o.type8Form.isEmpty()) request.compression = type8Compression(o.type8Form);
    request.invert = o.invert;
    QuietGroup4 quiet;
    const type8::ReadResult result = type8::readFile(request);
    if (result.failure == type8::ReadFailure::SizeMissing) {
        *error = QStringLiteral("cannot read %1: no --type8, --width, --height and no side file %2")
                     .arg(o.input, type8::sideFilePath(o.input));
        return false;
    }
    if (result.failure != type8::ReadFailure::None) {
        *error = type8Message(QStringLiteral("cannot read"), o.input, result.error);
        return false;
    }
    *picture = result.picture;
    return true;
}

bool writeType8(const Options& o, const QImage& picture, QString* error) {
    QuietGroup4 quiet;
    const QString why = type8::writeFiles(picture, o.output, type8Compression(o.type8Form), o.invert);
    if (why.isEmpty()) return true;
    *error = type8Message(QStringLiteral("cannot write"), o.output, why);
    return false;
}

bool readPictureOrThrow(const Options& o, QImage* picture, QString* error) {
    QString ext = lowerExtension(o.input);
    if (ext == QLatin1String(".bin")) return readType8(o, picture, error);
    QByteArray bytes;
    if (!readFile(o.input, &bytes, error)) return false;
    // A file manager asks for thumbnails by content type: a print saved as "scan.dat" is still WSQ.
    if (o.mode == Mode::Thumbnail && looksLikeWsq(bytes)) ext = QStringLiteral(".wsq");
    if (ext == QLatin1String(".pgm")) {
        GreyRaster grey;
        if (!parsePgmFile(o, bytes, &grey, error)) return false;
        *picture = pictureFromGrey(grey.pixels.data(), grey.width, grey.height);
        if (picture->isNull()) throw std::bad_alloc();
        return true;
    }
    if (!fileTypeForExtension(ext)) {
        *error = QStringLiteral("cannot read %1: unknown file type '%2' (known: %3)")
                     .arg(o.input, ext, knownExtensions());
        return false;
    }
    DecodedPicture decoded;
    QString why;
    if (!decodePicture(bytes, ext, &decoded, &why)) {
        *error = QStringLiteral("cannot read %1: %2").arg(o.input, why);
        return false;
    }
    *picture = decoded.picture;
    return true;
}

// The bytes of the output in the type its extension names (not Type-8 data, which is a pair of files).
bool encodeByExtension(const Options& o, const QImage& picture, QByteArray* bytes, QString* error) {
    const QString ext = lowerExtension(o.output);
    if (ext == QLatin1String(".pgm")) {
        const std::vector<unsigned char> grey = greyRaster(picture);
        *bytes = pgmBytes(grey.data(), picture.width(), picture.height());
        return true;
    }
    const std::optional<FileType> type = fileTypeForExtension(ext);
    if (!type) {
        *error = QStringLiteral("cannot write %1: unknown file type '%2' (known: %3)")
                     .arg(o.output, ext, knownExtensions());
        return false;
    }
    WsqSaveOptions wsq;
    wsq.bitrate = o.bitrate;
    wsq.ppi = o.ppi;
    if (o.comment) wsq.comment = *o.comment;
    QString why;
    if (encodePicture(picture, *type, wsq, bytes, &why)) return true;
    *error = QStringLiteral("cannot write %1: %2").arg(o.output, why);
    return false;
}

// A thumbnail is a PNG whatever the output is called: thumbnailers are given temporary names.
bool encodeThumbnail(const Options& o, const QImage& picture, QByteArray* bytes, QString* error) {
    const QImage small = thumbnailOf(picture, o.thumbnailSize);
    if (small.isNull()) throw std::bad_alloc();
    QString why;
    if (encodePicture(small, FileType::Png, WsqSaveOptions(), bytes, &why)) return true;
    *error = QStringLiteral("cannot write %1: %2").arg(o.output, why);
    return false;
}

bool writePictureOrThrow(const Options& o, const QImage& picture, QString* error) {
    const bool thumbnail = o.mode == Mode::Thumbnail;
    if (!thumbnail && lowerExtension(o.output) == QLatin1String(".bin")) return writeType8(o, picture, error);
    QByteArray bytes;
    if (!(thumbnail ? encodeThumbnail(o, picture, &bytes, error)
                    : encodeByExtension(o, picture, &bytes, error)))
        return false;
    if (!writeBytes(o, bytes, error)) return false;
    const QString note = !thumbnail && fileTypeForExtension(lowerExtension(o.output)) == FileType::Icns
                             ? icnsScalingNote(picture.size())
                             : QString();
    if (!note.isEmpty())
        std::fprintf(stderr, "sulcara-convert: %s: %s\n", qPrintable(o.output), qPrintable(note));
    return true;
}

// ---- Between the grey formats (PGM, WSQ, Type-8) a picture stays an 8-bit raster ----

// Type-8 data is grey as well: a conversion with it on either side keeps the 8-bit raster (the
// conversions between WSQ and PGM alone are the front's, convert_steps.h).
bool isGreyConversion(const Options& o) {
    const auto isGrey = [](const QString& ext) { return isWsqOrPgm(ext) || ext == QLatin1String(".bin"); };
    return o.mode == Mode::Convert && isGrey(lowerExtension(o.input)) && isGrey(lowerExtension(o.output));
}

bool readGreyOrThrow(const Options& o, GreyPicture* grey, QString* error) {
    if (lowerExtension(o.input) != QLatin1String(".bin")) return readWsqOrPgmOrThrow(o, grey, error);
    QImage picture;
    if (!readType8(o, &picture, error)) return false;
    grey->width = picture.width();
    grey->height = picture.height();
    grey->pixels = greyRaster(picture);
    return true;
}

bool writeGreyOrThrow(const Options& o, GreyPicture grey, QString* error) {
    if (lowerExtension(o.output) != QLatin1String(".bin"))
        return writeWsqOrPgmOrThrow(o, std::move(grey), error);
    const QImage picture(grey.data(), grey.width, grey.height, grey.width, QImage::Format_Grayscale8);
    if (picture.isNull()) throw std::bad_alloc();
    return writeType8(o, picture, error);
}

bool convertPicture(const Options& o, QString* error) {
    QImage picture;
    return failingOnNoMemory(QStringLiteral("cannot read"), o.input, error,
                             [&] { return readPictureOrThrow(o, &picture, error); }) &&
           failingOnNoMemory(QStringLiteral("cannot write"), o.output, error,
                             [&] { return writePictureOrThrow(o, picture, error); });
}

// What the front leaves to this program: the folder runs, Type-8 data, thumbnails and every
// conversion with a picture format.
int runWithPictures(const Options& o) {
    if (o.mode == Mode::Batch) return runBatch(o);
    if (o.mode == Mode::CertifyDecode || o.mode == Mode::CertifyEncode) return runCertification(o);
    return runSingleConversion([&](QString* error) {
        return isGreyConversion(o) ? convertGrey(o, error, readGreyOrThrow, writeGreyOrThrow)
                                   : convertPicture(o, error);
    });
}

} // namespace
} // namespace sulcara::convert

// Qt's own warnings ("QImage: out of memory, returning null image") only repeat a failure that the
// tool reports itself; the more serious messages still reach stderr.
static void keepQtWarningsQuiet(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
}

int main(int argc, char** argv) {
    // A failure is told in one line of ours: the libraries keep their own diagnostics to themselves.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    qInstallMessageHandler(keepQtWarningsQuiet);
    QCoreApplication app(argc, argv);
    sulcara::convert::useUserLocaleForMessages();
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return sulcara::convert::runConverter(args, sulcara::convert::runWithPictures);
}
