// sulcara-convert: converts picture files between the formats the program knows, with the same
// code the window uses to open and save, and describes WSQ files.
#include "batch_commands.h"
#include "convert_options.h"
#include "file_types.h"
#include "grp4.h"
#include "icns_canvas.h"
#include "pgm.h"
#include "picture_io.h"
#include "printable_text.h"
#include "thumbnail.h"
#include "type8.h"
#include "wsq.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <new>

#include <tiffio.h>

namespace sulcara::convert {
namespace {

// Keeps the codec's first diagnostic line so a failure can be told in one line.
struct CodecDiagnostics {
    QString first;
    CodecDiagnostics() { wsq_set_diagnostic_sink(&CodecDiagnostics::keep, this); }
    ~CodecDiagnostics() { wsq_set_diagnostic_sink(nullptr, nullptr); }
    CodecDiagnostics(const CodecDiagnostics&) = delete;
    CodecDiagnostics& operator=(const CodecDiagnostics&) = delete;
    static void keep(const char* line, void* self) {
        auto* d = static_cast<CodecDiagnostics*>(self);
        if (d->first.isEmpty()) d->first = QString::fromLocal8Bit(line);
    }
    QString withDetail(const QString& message) const {
        return first.isEmpty() ? message : QStringLiteral("%1 (%2)").arg(message, first);
    }
};

// The extension the tool dispatches on: like the window's rule, but case does not matter here.
QString lowerExtension(const QString& path) {
    return extensionOf(path).toLower();
}

bool readFile(const QString& path, QByteArray* bytes, QString* error) {
    if (readWholeFile(path, bytes, error)) return true;
    *error = QStringLiteral("cannot read %1: %2").arg(path, *error);
    return false;
}

QString knownExtensions() {
    QStringList list;
    for (const FileTypeRow& row : fileTypeTable())
        list << QString::fromLatin1(row.extension);
    list << QStringLiteral(".jpeg") << QStringLiteral(".pgm") << QStringLiteral(".bin");
    return list.join(QLatin1Char(' '));
}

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

bool parsePgmFile(const Options& o, const QByteArray& bytes, GreyRaster* grey, QString* error) {
    std::string why;
    if (parsePgm(reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<size_t>(bytes.size()),
                 grey, &why))
        return true;
    *error = QStringLiteral("cannot read %1: %2").arg(o.input, QString::fromStdString(why));
    return false;
}

// The grey map file in one buffer, without an intermediate copy of the pixels.
QByteArray pgmBytes(const unsigned char* grey, int width, int height) {
    const std::string header = pgmHeader(width, height);
    const auto pixels = static_cast<qsizetype>(width) * height;
    QByteArray file(static_cast<qsizetype>(header.size()) + pixels, Qt::Uninitialized);
    std::memcpy(file.data(), header.data(), header.size());
    std::memcpy(file.data() + header.size(), grey, static_cast<std::size_t>(pixels));
    return file;
}

bool writeBytes(const Options& o, const QByteArray& bytes, QString* error) {
    QString why;
    if (writeFileAtomically(o.output, bytes, &why)) return true;
    *error = QStringLiteral("cannot write %1: %2").arg(o.output, why);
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

bool isGreyFormat(const QString& ext) {
    return ext == QLatin1String(".pgm") || ext == QLatin1String(".wsq") || ext == QLatin1String(".bin");
}

bool isGreyConversion(const Options& o) {
    return o.mode == Mode::Convert && isGreyFormat(lowerExtension(o.input)) &&
           isGreyFormat(lowerExtension(o.output));
}

struct GreyPicture {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels; // of a PGM or Type-8 source
    CBuffer<unsigned char> decoded;    // of a WSQ source, as the codec handed it out
    int ppi = 0;                       // the resolution the source records (0: none)

    const unsigned char* data() const { return decoded ? decoded.get() : pixels.data(); }
    std::size_t size() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height); }
    GreyRaster takeRaster() {
        GreyRaster raster{width, height, {}};
        if (decoded)
            raster.pixels.assign(decoded.get(), decoded.get() + size());
        else
            raster.pixels = std::move(pixels);
        return raster;
    }
};

bool readGreyOrThrow(const Options& o, GreyPicture* grey, QString* error) {
    const QString ext = lowerExtension(o.input);
    if (ext == QLatin1String(".bin")) {
        QImage picture;
        if (!readType8(o, &picture, error)) return false;
        grey->width = picture.width();
        grey->height = picture.height();
        grey->pixels = greyRaster(picture);
        return true;
    }
    QByteArray bytes;
    if (!readFile(o.input, &bytes, error)) return false;
    if (ext == QLatin1String(".pgm")) {
        GreyRaster raster;
        if (!parsePgmFile(o, bytes, &raster, error)) return false;
        grey->width = raster.width;
        grey->height = raster.height;
        grey->pixels = std::move(raster.pixels);
        return true;
    }
    DecodedGrey decoded;
    QString why;
    if (!decodeWsqGrey(std::move(bytes), &decoded, &why)) {
        *error = QStringLiteral("cannot read %1: %2").arg(o.input, why);
        return false;
    }
    grey->width = decoded.width;
    grey->height = decoded.height;
    grey->decoded = std::move(decoded.pixels);
    grey->ppi = decoded.ppi;
    return true;
}

bool writeGreyOrThrow(const Options& o, GreyPicture grey, QString* error) {
    const QString ext = lowerExtension(o.output);
    if (ext == QLatin1String(".bin")) {
        const QImage picture(grey.data(), grey.width, grey.height, grey.width, QImage::Format_Grayscale8);
        if (picture.isNull()) throw std::bad_alloc();
        return writeType8(o, picture, error);
    }
    QByteArray bytes;
    if (ext == QLatin1String(".pgm")) {
        bytes = pgmBytes(grey.data(), grey.width, grey.height);
    } else {
        WsqSaveOptions wsq;
        wsq.bitrate = o.bitrate;
        wsq.ppi = o.ppi ? o.ppi : grey.ppi > 0 ? std::optional<int>(grey.ppi) : std::nullopt;
        if (o.comment) wsq.comment = *o.comment;
        QString why;
        if (!encodeWsqGrey(grey.takeRaster(), wsq, &bytes, &why)) {
            *error = QStringLiteral("cannot write %1: %2").arg(o.output, why);
            return false;
        }
    }
    return writeBytes(o, bytes, error);
}

// Running out of memory anywhere in a step is that step's failure, told like any other.
template <typename Step>
bool failingOnNoMemory(const QString& action, const QString& path, QString* error, Step step) {
    try {
        return step();
    } catch (const std::bad_alloc&) {
        *error = QStringLiteral("%1 %2: not enough memory").arg(action, path);
        return false;
    }
}

bool convertGrey(const Options& o, QString* error) {
    GreyPicture grey;
    return failingOnNoMemory(QStringLiteral("cannot read"), o.input, error,
                             [&] { return readGreyOrThrow(o, &grey, error); }) &&
           failingOnNoMemory(QStringLiteral("cannot write"), o.output, error,
                             [&] { return writeGreyOrThrow(o, std::move(grey), error); });
}

bool convertPicture(const Options& o, QString* error) {
    QImage picture;
    return failingOnNoMemory(QStringLiteral("cannot read"), o.input, error,
                             [&] { return readPictureOrThrow(o, &picture, error); }) &&
           failingOnNoMemory(QStringLiteral("cannot write"), o.output, error,
                             [&] { return writePictureOrThrow(o, picture, error); });
}

int printInfo(const Options& o) {
    QString error;
    if (lowerExtension(o.input) != QLatin1String(".wsq")) {
        std::fprintf(stderr, "sulcara-convert: --info reads WSQ files, not %s\n", qPrintable(o.input));
        return 2;
    }
    QByteArray bytes;
    if (!readFile(o.input, &bytes, &error)) {
        std::fprintf(stderr, "sulcara-convert: %s\n", qPrintable(error));
        return 1;
    }
    CodecDiagnostics diagnostics;
    DecodedPicture decoded;
    if (!decodePicture(bytes, QStringLiteral(".wsq"), &decoded, &error)) {
        std::fprintf(
            stderr, "sulcara-convert: %s\n",
            qPrintable(diagnostics.withDetail(QStringLiteral("cannot read %1: %2").arg(o.input, error))));
        return 1;
    }
    std::printf("width: %d\nheight: %d\nppi: %d\ncomment: %s\n", decoded.width, decoded.height, decoded.ppi,
                printableText(decoded.comment).constData());
    return 0;
}

int run(const QStringList& args) {
    QString error;
    const std::optional<Options> options = parseArguments(args, &error);
    if (!options) {
        std::fprintf(stderr, "sulcara-convert: %s\n%s", qPrintable(error), qPrintable(usageText()));
        return 2;
    }
    if (options->mode == Mode::Help) {
        std::printf("%s", qPrintable(usageText()));
        return 0;
    }
    if (options->mode == Mode::Info) return printInfo(*options);
    if (options->mode == Mode::Batch) return runBatch(*options);
    if (options->mode == Mode::CertifyDecode || options->mode == Mode::CertifyEncode)
        return runCertification(*options);

    // A single conversion: the codec may take a second core (batch workers keep the default of one).
    wsq_set_threads(2);
    CodecDiagnostics diagnostics;
    const bool converted =
        isGreyConversion(*options) ? convertGrey(*options, &error) : convertPicture(*options, &error);
    if (!converted) {
        std::fprintf(stderr, "sulcara-convert: %s\n", qPrintable(diagnostics.withDetail(error)));
        return 1;
    }
    return 0;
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
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return sulcara::convert::run(args);
}
