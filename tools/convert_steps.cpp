/*
 * Carries out the requests that need no picture. runConverter answers a usage error, --help and
 * --info itself, runs a WSQ–PGM conversion through convertGrey, and hands any other request to the
 * function it is given. convertGrey reads into a GreyPicture and moves it into the writer, with
 * each step wrapped by failingOnNoMemory so that running out of memory becomes that step's
 * one-line error. A single conversion runs inside runSingleConversion, whose CodecDiagnostics
 * supplies the codec's first diagnostic line to add to that error.
 */
#include "convert_steps.h"

#include "file_io.h"
#include "file_types.h"
#include "printable_text.h"
#include "wsq.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <utility>

namespace sulcara::convert {

// The codec has one sink. While this object lives, every diagnostic line goes to keep with this
// object as its pointer, and the destructor removes the sink, so the object must outlive the codec
// calls whose lines it should catch.
CodecDiagnostics::CodecDiagnostics() {
    wsq_set_diagnostic_sink(&CodecDiagnostics::keep, this);
}

CodecDiagnostics::~CodecDiagnostics() {
    wsq_set_diagnostic_sink(nullptr, nullptr);
}

void CodecDiagnostics::keep(const char* line, void* self) {
    auto* d = static_cast<CodecDiagnostics*>(self);
    // Only the first line is kept; later ones are dropped.
    if (d->first_.isEmpty()) d->first_ = QString::fromLocal8Bit(line);
}

QString CodecDiagnostics::withDetail(const QString& message) const {
    // With no codec line the message stands alone; otherwise message M and first line L give "M
    // (L)".
    return first_.isEmpty() ? message : QStringLiteral("%1 (%2)").arg(message, first_);
}

QString lowerExtension(const QString& path) {
    return extensionOf(path).toLower();
}

bool isWsqOrPgm(const QString& lowerExtension) {
    return lowerExtension == QLatin1String(".pgm") || lowerExtension == QLatin1String(".wsq");
}

bool readFile(const QString& path, QByteArray* bytes, QString* error) {
    // readWholeFile's reason is written into *error and then wrapped, giving "cannot read PATH:
    // REASON".
    if (readWholeFile(path, bytes, error)) return true;
    *error = QStringLiteral("cannot read %1: %2").arg(path, *error);
    return false;
}

bool writeBytes(const Options& o, const QByteArray& bytes, QString* error) {
    QString why;
    if (writeFileAtomically(o.output, bytes, &why)) return true;
    *error = QStringLiteral("cannot write %1: %2").arg(o.output, why);
    return false;
}

QString knownExtensions() {
    QStringList list;
    // The table's extensions in its order, followed by .jpeg, .pgm and .bin.
    for (const FileTypeRow& row : fileTypeTable())
        list << QString::fromLatin1(row.extension);
    list << QStringLiteral(".jpeg") << QStringLiteral(".pgm") << QStringLiteral(".bin");
    return list.join(QLatin1Char(' '));
}

bool parsePgmFile(const Options& o, const QByteArray& bytes, GreyRaster* grey, QString* error) {
    std::string why;
    // The Qt buffer is handed to the parser as unsigned bytes with its length.
    if (parsePgm(reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<size_t>(bytes.size()),
                 grey, &why))
        return true;
    *error = QStringLiteral("cannot read %1: %2").arg(o.input, QString::fromStdString(why));
    return false;
}

QByteArray pgmBytes(const unsigned char* grey, int width, int height) {
    const std::string header = pgmHeader(width, height);
    // Widened to qsizetype before multiplying so that large sizes do not overflow int. A 3 x 2 map
    // gives the header plus 6 pixel bytes, and grey must hold at least that many.
    const auto pixels = static_cast<qsizetype>(width) * height;
    // Made uninitialised at full size and then filled by the two copies, so no byte is written
    // twice.
    QByteArray file(static_cast<qsizetype>(header.size()) + pixels, Qt::Uninitialized);
    std::memcpy(file.data(), header.data(), header.size());
    std::memcpy(file.data() + header.size(), grey, static_cast<std::size_t>(pixels));
    return file;
}

GreyRaster GreyPicture::takeRaster() {
    GreyRaster raster{width, height, {}};
    // A WSQ source's pixels are copied out of the codec's buffer. A PGM or Type-8 source's vector
    // is moved, which leaves pixels empty, so data() must not be used afterwards for such a
    // picture.
    if (decoded)
        raster.pixels.assign(decoded.get(), decoded.get() + size());
    else
        raster.pixels = std::move(pixels);
    return raster;
}

bool readWsqOrPgmOrThrow(const Options& o, GreyPicture* grey, QString* error) {
    QByteArray bytes;
    if (!readFile(o.input, &bytes, error)) return false;
    // A PGM source records no resolution, so ppi stays 0 and a WSQ output then takes --ppi or
    // nothing.
    if (lowerExtension(o.input) == QLatin1String(".pgm")) {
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
    // Keeps the file's resolution with the raster, so a WSQ-to-WSQ conversion keeps it unless
    // --ppi is given.
    grey->ppi = decoded.ppi;
    return true;
}

bool writeWsqOrPgmOrThrow(const Options& o, GreyPicture grey, QString* error) {
    if (lowerExtension(o.output) == QLatin1String(".pgm")) {
        // the header, then the pixels straight from the raster
        const QByteArray header = QByteArray::fromStdString(pgmHeader(grey.width, grey.height));
        // fromRawData refers to grey's memory without copying, so grey must live until the write
        // returns; as this function's parameter, it does.
        const QByteArray pixels = QByteArray::fromRawData(reinterpret_cast<const char*>(grey.data()),
                                                          static_cast<qsizetype>(grey.size()));
        QString why;
        if (writeFileAtomically(o.output, {header, pixels}, &why)) return true;
        *error = QStringLiteral("cannot write %1: %2").arg(o.output, why);
        return false;
    }
    QByteArray bytes;
    WsqSaveOptions wsq;
    wsq.bitrate = o.bitrate;
    // --ppi wins, then the source's own resolution when above 0, else no value: a 1000 ppi WSQ
    // re-encoded without --ppi stays at 1000, and a PGM source without --ppi passes none.
    wsq.ppi = o.ppi ? o.ppi : grey.ppi > 0 ? std::optional<int>(grey.ppi) : std::nullopt;
    if (o.comment) wsq.comment = *o.comment;
    QString why;
    if (!encodeWsqGrey(grey.takeRaster(), wsq, &bytes, &why)) {
        *error = QStringLiteral("cannot write %1: %2").arg(o.output, why);
        return false;
    }
    return writeBytes(o, bytes, error);
}

bool convertGrey(const Options& o, QString* error, ReadGrey read, WriteGrey write) {
    GreyPicture grey;
    // The write runs only after the read succeeded, and grey is moved into it, so the WriteGrey
    // owns the picture.
    return failingOnNoMemory(QStringLiteral("cannot read"), o.input, error,
                             [&] { return read(o, &grey, error); }) &&
           failingOnNoMemory(QStringLiteral("cannot write"), o.output, error,
                             [&] { return write(o, std::move(grey), error); });
}

void useUserLocaleForMessages() {
    // The order matters: LC_ALL first takes the user's locale for every category, then LC_NUMERIC
    // alone goes back to C, so printf writes 0.75 and not 0,75.
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
}

int runSingleConversion(const std::function<bool(QString*)>& convert) {
    // A single conversion: the codec may take a second core (batch workers keep the default of one).
    wsq_set_threads(2);
    // Created before convert so that every codec line of the conversion reaches it, and alive
    // until the message is printed.
    CodecDiagnostics diagnostics;
    QString error;
    // Exit status 1 on failure and 0 on success; a usage error's 2 comes from runConverter
    // instead.
    if (!convert(&error)) {
        std::fprintf(stderr, "sulcara-convert: %s\n", qPrintable(diagnostics.withDetail(error)));
        return 1;
    }
    return 0;
}

namespace {

bool isWsqPgmConversion(const Options& o) {
    // Case does not matter: "A.PGM" to "b.Wsq" is a grey conversion, because lowerExtension lowers
    // both names.
    return o.mode == Mode::Convert && isWsqOrPgm(lowerExtension(o.input)) &&
           isWsqOrPgm(lowerExtension(o.output));
}

// The size, resolution (as the file records it) and comment of a WSQ file.
int printInfo(const Options& o) {
    QString error;
    // An input not named .wsq is refused with status 2, as a usage error is, before the file is
    // read.
    if (lowerExtension(o.input) != QLatin1String(".wsq")) {
        std::fprintf(stderr, "sulcara-convert: --info reads WSQ files, not %s\n", qPrintable(o.input));
        return 2;
    }
    QByteArray bytes;
    if (!readFile(o.input, &bytes, &error)) {
        std::fprintf(stderr, "sulcara-convert: %s\n", qPrintable(error));
        return 1;
    }
    // Set up after the file is read, so only lines from decoding are added to the error.
    CodecDiagnostics diagnostics;
    WsqWorkState work;
    work.takeSource(std::move(bytes));
    if (work.decodeWsqSource(&error) != OpenStatus::Opened) {
        std::fprintf(
            stderr, "sulcara-convert: %s\n",
            qPrintable(diagnostics.withDetail(QStringLiteral("cannot read %1: %2").arg(o.input, error))));
        return 1;
    }
    // A file with no comment block prints an empty comment; any comment passes through
    // printableText before printing.
    const QByteArray comment = work.comment_text ? QByteArray(work.comment_text.get()) : QByteArray();
    std::printf("width: %d\nheight: %d\nppi: %d\ncomment: %s\n", work.width, work.height, work.ppi,
                printableText(comment).constData());
    return 0;
}

} // namespace

int runConverter(const QStringList& args, const std::function<int(const Options&)>& otherwise) {
    QString error;
    // Checks run in this order: a usage error prints the error and the usage to stderr and gives
    // 2, --help prints the usage to stdout and gives 0, then --info, then a WSQ–PGM conversion.
    // Only what is left reaches otherwise.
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
    if (isWsqPgmConversion(*options))
        return runSingleConversion([&](QString* why) {
            return convertGrey(*options, why, readWsqOrPgmOrThrow, writeWsqOrPgmOrThrow);
        });
    return otherwise(*options);
}

} // namespace sulcara::convert
