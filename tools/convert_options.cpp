#include "convert_options.h"

#include <cmath>

namespace sulcara::convert {

QString usageText() {
    return QStringLiteral(
        "Usage: sulcara-convert IN OUT [--bitrate R] [--ppi N] [--comment TEXT]\n"
        "       sulcara-convert IN.png OUT.bin --type8 raw|g4 [--invert]\n"
        "       sulcara-convert IN.bin OUT [--type8 raw|g4 --width W --height H] [--invert]\n"
        "       sulcara-convert --info FILE.wsq\n"
        "\n"
        "Converts between WSQ, BMP, ICNS, JPEG, JPEG 2000 (.jp2, .jpc), GIF, PNG, TIFF, TGA, binary PGM and\n"
        "NIST Type-8 signature data (.bin with its .txt side file), chosen by the file extensions.\n"
        "WSQ output: --bitrate in bits per pixel (default 0.75), --ppi resolution (default 500),\n"
        "--comment text stored in the file.  --info prints a WSQ file's size, resolution and comment.\n");
}

namespace {

bool takeValue(const QStringList& args, int* i, const QString& name, QString* value, QString* error) {
    if (*i + 1 >= args.size()) {
        *error = QStringLiteral("%1 needs a value").arg(name);
        return false;
    }
    *value = args[++*i];
    return true;
}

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

// One option at args[*i]; false with *error set when it is not valid.
bool parseOption(const QStringList& args, int* i, Options* o, QString* error) {
    const QString& a = args[*i];
    QString v;
    if (a == QLatin1String("--invert")) {
        o->invert = true;
        return true;
    }
    if (a != QLatin1String("--bitrate") && a != QLatin1String("--ppi") && a != QLatin1String("--comment") &&
        a != QLatin1String("--type8") && a != QLatin1String("--width") && a != QLatin1String("--height")) {
        *error = QStringLiteral("unknown option %1").arg(a);
        return false;
    }
    if (!takeValue(args, i, a, &v, error)) return false;
    if (a == QLatin1String("--bitrate")) {
        bool ok = false;
        o->bitrate = v.toDouble(&ok);
        if (!ok || !std::isfinite(o->bitrate) || o->bitrate <= 0) {
            *error = QStringLiteral("--bitrate needs a positive number of bits per pixel, not '%1'").arg(v);
            return false;
        }
        return true;
    }
    if (a == QLatin1String("--ppi")) return parsePositiveInt(a, v, &o->ppi, error);
    if (a == QLatin1String("--width")) return parsePositiveInt(a, v, &o->width, error);
    if (a == QLatin1String("--height")) return parsePositiveInt(a, v, &o->height, error);
    if (a == QLatin1String("--comment")) {
        o->comment = v.toUtf8();
        return true;
    }
    if (v != QLatin1String("raw") && v != QLatin1String("g4")) {
        *error = QStringLiteral("--type8 is raw or g4, not '%1'").arg(v);
        return false;
    }
    o->type8Form = v;
    return true;
}

} // namespace

std::optional<Options> parseArguments(const QStringList& args, QString* error) {
    Options o;
    QStringList positional;
    for (int i = 0; i < args.size(); i++) {
        const QString& a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            o.mode = Mode::Help;
            return o;
        }
        if (a == QLatin1String("--info")) {
            o.mode = Mode::Info;
            continue;
        }
        if (a.startsWith(QLatin1String("--"))) {
            if (!parseOption(args, &i, &o, error)) return std::nullopt;
            continue;
        }
        positional << a;
    }
    const int wanted = o.mode == Mode::Info ? 1 : 2;
    if (positional.size() != wanted) {
        *error = o.mode == Mode::Info ? QStringLiteral("--info takes one WSQ file")
                                      : QStringLiteral("expected an input and an output file");
        return std::nullopt;
    }
    o.input = positional[0];
    if (wanted == 2) o.output = positional[1];
    return o;
}

} // namespace sulcara::convert
