/*
 * Turns the words after the program name into an Options value, or into one error line that the
 * caller prints above the usage text. parseArguments walks the arguments once. Mode words set the
 * mode through setMode, --thumbnail takes its size at once, other words with two dashes go to
 * parseOption and are remembered in the order given, and everything else is positional. After the
 * walk the count of positionals is checked against the mode, then checkFolderMode and
 * checkThumbnailMode reject options the mode does not take, so an option is first checked for its
 * value and only then for its mode.
 */
#include "convert_options.h"

#include <algorithm>
#include <cmath>

namespace sulcara::convert {

// Printed to stdout for --help, and to stderr after a usage error's line, where runConverter exits
// with 2.
QString usageText() {
    return QStringLiteral(
        "Usage: sulcara-convert IN OUT [--bitrate R] [--ppi N] [--comment TEXT]\n"
        "       sulcara-convert IN.png OUT.bin --type8 raw|g4 [--invert]\n"
        "       sulcara-convert IN.bin OUT [--type8 raw|g4 --width W --height H] [--invert]\n"
        "       sulcara-convert --info FILE.wsq\n"
        "       sulcara-convert --thumbnail SIZE IN OUT.png\n"
        "       sulcara-convert --batch IN_DIR OUT_DIR --to EXT [--from EXT,EXT,...|all] [--recursive]\n"
        "                       [--jobs N] [--bitrate R] [--ppi N] [--comment TEXT]\n"
        "       sulcara-convert --certify-decode REF_DIR RESULTS_DIR\n"
        "       sulcara-convert --certify-encode REF_DIR RESULTS_DIR\n"
        "\n"
        "Converts between WSQ, BMP, ICNS, JPEG, JPEG 2000 (.jp2, .jpc), GIF, PNG, TIFF, TGA, binary PGM and\n"
        "NIST Type-8 signature data (.bin with its .txt side file), chosen by the file extensions.\n"
        "WSQ output: --bitrate in bits per pixel (default 0.75), --ppi resolution (default: the input's\n"
        "own, else 500), --comment text stored in the file.  Other outputs keep the input's resolution\n"
        "where their format has room for one, and record none when the input has none.\n"
        "--info prints a WSQ file's size, resolution and comment.\n"
        "--thumbnail writes a PNG of IN scaled smoothly to fit in SIZE x SIZE pixels, never enlarged;\n"
        "a WSQ file is recognised by its content whatever its name.\n"
        "\n"
        "--batch converts every file of the --from types (wsq bmp icns jpg jp2 jpc gif png tif tga, matched\n"
        "without regard to case; default all) in IN_DIR, with --recursive also in its subfolders, into the\n"
        "--to type, written flat into OUT_DIR (created when missing) under the input's name.  When names\n"
        "meet, the type later in that list wins, then the path later in sort order.  --jobs sets the\n"
        "number of worker threads (default: one per core).  Ctrl+C finishes the files being written and\n"
        "stops.\n"
        "--certify-decode decodes every .wsq file of the REF_DIR tree into a .pgm grey map at the same\n"
        "place under RESULTS_DIR.  --certify-encode encodes every .pgm file of the tree at 0.75 and 2.25\n"
        "bits per pixel into RESULTS_DIR/encode/75 and RESULTS_DIR/encode/225, then packs RESULTS_DIR into\n"
        "RESULTS_DIR.zip.\n"
        "These runs print one summary line and every failed file with its reason; exit status 0 when all\n"
        "files were converted, 1 when any failed or the run was stopped, 2 on a usage error.\n");
}

namespace {

// Steps *i onto the word after the option and takes that word whatever it is, so "--comment --ppi"
// stores "--ppi" as the comment. An option that is the last word fails with "NAME needs a value"
// and leaves *i unchanged.
bool takeValue(const QStringList& args, int* i, const QString& name, QString* value, QString* error) {
    if (*i + 1 >= args.size()) {
        *error = QStringLiteral("%1 needs a value").arg(name);
        return false;
    }
    *value = args[++*i];
    return true;
}

// toInt rejects text that is not a whole number in int range, such as "12x" or "99999999999". Zero
// and negatives are rejected too, so "0" and "-3" fail and *out keeps its earlier value.
bool parsePositiveInt(const QString& name, const QString& text, int* out, QString* error) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v <= 0) {
        *error = QStringLiteral("%1 needs a positive whole number, not '%2'").arg(name, text);
        return false;
    }
    *out = v;
    return true;
}

// A type named as on the command line: "wsq", ".PNG", "jpeg".
std::optional<FileType> typeNamed(const QString& name) {
    // Trimmed and lowered before the dot is added, so " PNG" and ".png" both look up ".png";
    // whether the name is known is left to fileTypeForExtension.
    QString extension = name.trimmed().toLower();
    if (!extension.startsWith(QLatin1Char('.'))) extension.prepend(QLatin1Char('.'));
    return fileTypeForExtension(extension);
}

bool parseTypeList(const QString& text, std::vector<FileType>* types, QString* error) {
    types->clear();
    // Only the exact word "all" means every row of the type table; "ALL" is read as a type name.
    if (text == QLatin1String("all")) {
        for (const FileTypeRow& row : fileTypeTable())
            types->push_back(row.type);
        return true;
    }
    // Names are taken in the order written, repeats included. The list is cleared first, so the
    // last --from given wins, and the first unknown name stops with the list half filled.
    for (const QString& name : text.split(QLatin1Char(','))) {
        const std::optional<FileType> type = typeNamed(name);
        if (!type) {
            *error = QStringLiteral("--from takes types such as wsq,bmp,png or all, not '%1'").arg(name);
            return false;
        }
        types->push_back(*type);
    }
    return true;
}

// The options of --batch; false with *error when a value is not valid.
bool parseBatchOption(const QString& a, const QString& v, Options* o, QString* error) {
    // Called only for --to, --from and --jobs, so whatever is not --jobs or --from is --to. A --to
    // value that names no type leaves outputType empty, and that emptiness is what is returned.
    if (a == QLatin1String("--jobs")) return parsePositiveInt(a, v, &o->jobs, error);
    if (a == QLatin1String("--from")) return parseTypeList(v, &o->inputTypes, error);
    o->outputType = typeNamed(v);
    if (!o->outputType) *error = QStringLiteral("--to takes a type such as wsq, png or jpg, not '%1'").arg(v);
    return o->outputType.has_value();
}

// One option at args[*i]; false with *error set when it is not valid.
bool parseOption(const QStringList& args, int* i, Options* o, QString* error) {
    const QString& a = args[*i];
    QString v;
    // --invert and --recursive take no value and return before takeValue, so the word after them
    // stays for the caller's loop.
    if (a == QLatin1String("--invert")) {
        o->invert = true;
        return true;
    }
    if (a == QLatin1String("--recursive")) {
        o->recursive = true;
        return true;
    }
    const bool batchOption =
        a == QLatin1String("--to") || a == QLatin1String("--from") || a == QLatin1String("--jobs");
    // An unknown option fails before any value is taken, so "--foo 3" reports --foo and not the 3.
    if (!batchOption && a != QLatin1String("--bitrate") && a != QLatin1String("--ppi") &&
        a != QLatin1String("--comment") && a != QLatin1String("--type8") && a != QLatin1String("--width") &&
        a != QLatin1String("--height")) {
        *error = QStringLiteral("unknown option %1").arg(a);
        return false;
    }
    if (!takeValue(args, i, a, &v, error)) return false;
    if (batchOption) return parseBatchOption(a, v, o, error);
    if (a == QLatin1String("--bitrate")) {
        bool ok = false;
        o->bitrate = v.toDouble(&ok);
        if (!ok || !std::isfinite(o->bitrate) || o->bitrate <= 0) {
            *error = QStringLiteral("--bitrate needs a positive number of bits per pixel, not '%1'").arg(v);
            return false;
        }
        return true;
    }
    if (a == QLatin1String("--ppi")) {
        // Parsed into a local first because ppi is optional and stays empty unless a valid --ppi
        // is given.
        int ppi = 0;
        if (!parsePositiveInt(a, v, &ppi, error)) return false;
        o->ppi = ppi;
        return true;
    }
    if (a == QLatin1String("--width")) return parsePositiveInt(a, v, &o->width, error);
    if (a == QLatin1String("--height")) return parsePositiveInt(a, v, &o->height, error);
    if (a == QLatin1String("--comment")) {
        // Kept as UTF-8 bytes; an empty --comment gives a present but empty comment, not an absent
        // one.
        o->comment = v.toUtf8();
        return true;
    }
    // Every other option has returned by here, so a is --type8; only the lower-case words raw and
    // g4 are taken.
    if (v != QLatin1String("raw") && v != QLatin1String("g4")) {
        *error = QStringLiteral("--type8 is raw or g4, not '%1'").arg(v);
        return false;
    }
    o->type8Form = v;
    return true;
}

// The modes that take folders, and the options that only they take.
bool checkFolderMode(const Options& o, const QStringList& optionsGiven, QString* error) {
    // Runs after every option is parsed, so the order of mode and option words does not matter:
    // "--to png --batch a b" passes like "--batch a b --to png".
    const bool batch = o.mode == Mode::Batch;
    const bool folders = batch || o.mode == Mode::CertifyDecode || o.mode == Mode::CertifyEncode;
    for (const QString& a : optionsGiven) {
        const bool batchOnly = a == QLatin1String("--to") || a == QLatin1String("--from") ||
                               a == QLatin1String("--jobs") || a == QLatin1String("--recursive");
        if (batchOnly && !batch) {
            *error = QStringLiteral("%1 goes with --batch").arg(a);
            return false;
        }
        const bool singleFileOnly = a == QLatin1String("--type8") || a == QLatin1String("--width") ||
                                    a == QLatin1String("--height") || a == QLatin1String("--invert");
        if (singleFileOnly && folders) {
            *error = QStringLiteral("%1 converts single files, not folders").arg(a);
            return false;
        }
        // --bitrate, --ppi and --comment go with --batch and with single conversions, but not with
        // the certification runs.
        if (!batch && folders &&
            (a == QLatin1String("--bitrate") || a == QLatin1String("--ppi") ||
             a == QLatin1String("--comment"))) {
            *error =
                QStringLiteral("the certification runs fix their own WSQ settings; %1 is not taken").arg(a);
            return false;
        }
    }
    // --to is the one option a batch run cannot do without; --from gets its default later in
    // parseArguments.
    if (batch && !o.outputType) {
        *error = QStringLiteral("--batch needs --to with the output type");
        return false;
    }
    return true;
}

// A thumbnail is always a PNG: the options that shape a WSQ output have nothing to act on.
bool checkThumbnailMode(const QStringList& optionsGiven, QString* error) {
    // Called only in thumbnail mode; --type8, --width, --height and --invert pass here, and
    // checkFolderMode rejects them only for folder modes.
    for (const QString& a : optionsGiven) {
        if (a == QLatin1String("--bitrate") || a == QLatin1String("--ppi") ||
            a == QLatin1String("--comment")) {
            *error = QStringLiteral("--thumbnail writes a PNG; %1 is not taken").arg(a);
            return false;
        }
    }
    return true;
}

bool setMode(Options* o, Mode mode, const QString& name, QString* error) {
    // A second mode word fails whichever it is, even the same one twice, because any mode but
    // Convert counts as already set.
    if (o->mode != Mode::Convert) {
        *error = QStringLiteral("%1 cannot be combined with another mode").arg(name);
        return false;
    }
    o->mode = mode;
    return true;
}

} // namespace

std::optional<Options> parseArguments(const QStringList& args, QString* error) {
    Options o;
    QStringList positional, optionsGiven;
    // None of these mode words takes a value of its own; their file or folders come from the
    // positional words.
    static const struct {
        const char* name;
        Mode mode;
    } kModes[] = {{"--info", Mode::Info},
                  {"--batch", Mode::Batch},
                  {"--certify-decode", Mode::CertifyDecode},
                  {"--certify-encode", Mode::CertifyEncode}};
    for (int i = 0; i < args.size(); i++) {
        const QString& a = args[i];
        // Returns at once, so words after it are never checked, while an error in a word before it
        // has already returned.
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            o.mode = Mode::Help;
            return o;
        }
        const auto mode = std::find_if(std::begin(kModes), std::end(kModes),
                                       [&](const auto& m) { return a == QLatin1String(m.name); });
        if (mode != std::end(kModes)) {
            if (!setMode(&o, mode->mode, a, error)) return std::nullopt;
            continue;
        }
        if (a == QLatin1String("--thumbnail")) {
            QString size;
            // The size is the word right after --thumbnail, so "--thumbnail 256 in.wsq out.png"
            // leaves two positionals. The chain stops at the first failing step, keeping that
            // step's error.
            if (!setMode(&o, Mode::Thumbnail, a, error) || !takeValue(args, &i, a, &size, error) ||
                !parsePositiveInt(a, size, &o.thumbnailSize, error))
                return std::nullopt;
            continue;
        }
        // A word with a single dash, such as "-x", is not an option here and becomes a positional.
        if (a.startsWith(QLatin1String("--"))) {
            if (!parseOption(args, &i, &o, error)) return std::nullopt;
            // Recorded only after it parsed, once per use, for the mode checks below.
            optionsGiven << a;
            continue;
        }
        positional << a;
    }
    // --info wants one positional and every other mode two, so "--info a.wsq b.txt" fails with
    // "--info takes one WSQ file".
    const int wanted = o.mode == Mode::Info ? 1 : 2;
    if (positional.size() != wanted) {
        switch (o.mode) {
        case Mode::Info:
            *error = QStringLiteral("--info takes one WSQ file");
            break;
        case Mode::Batch:
            *error = QStringLiteral("--batch takes an input and an output folder");
            break;
        case Mode::CertifyDecode:
        case Mode::CertifyEncode:
            *error = QStringLiteral("the certification runs take a reference and a results folder");
            break;
        case Mode::Thumbnail:
            *error = QStringLiteral("--thumbnail takes a size, an input and an output file");
            break;
        default:
            *error = QStringLiteral("expected an input and an output file");
        }
        return std::nullopt;
    }
    if (!checkFolderMode(o, optionsGiven, error)) return std::nullopt;
    if (o.mode == Mode::Thumbnail && !checkThumbnailMode(optionsGiven, error)) return std::nullopt;
    // Without --from a batch run takes every type of the table; the "all" branch never fails, so
    // error is left untouched.
    if (o.mode == Mode::Batch && o.inputTypes.empty())
        parseTypeList(QStringLiteral("all"), &o.inputTypes, error);
    // For --info output stays empty; for --batch and the certification runs, input and output are
    // folders.
    o.input = positional[0];
    if (wanted == 2) o.output = positional[1];
    return o;
}

} // namespace sulcara::convert
