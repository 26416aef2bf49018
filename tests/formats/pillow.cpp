/*
 * Runs a Python interpreter with Pillow as a second reader of files the tests write. runPillow
 * starts the interpreter named at build time with an inline script and its arguments, then returns
 * standard output or an error built from standard error. describeWithPillow parses the JSON
 * printed by the describe script into a PillowView. readWithPillow has the other script write raw
 * RGBA bytes to a scratch file and print the size, then rebuilds an ARGB32 picture from them.
 */
#include "pillow.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace sulcara::testing {

namespace {
// Prints the size and writes the RGBA bytes to the second argument.
constexpr const char* kScript = R"(
import sys
from PIL import Image
with Image.open(sys.argv[1]) as im:
    im.load()
    rgba = im.convert("RGBA")
    open(sys.argv[2], "wb").write(rgba.tobytes())
    print(rgba.width, rgba.height)
)";

// Prints one JSON object: the mode, the dpi pair or null, the compression name, and whether the
// file gives a resolution but no dpi.
constexpr const char* kDescribeScript = R"(
import json, sys
from PIL import Image
with Image.open(sys.argv[1]) as im:
    dpi = im.info.get("dpi")
    print(json.dumps({"mode": im.mode, "dpi": [float(d) for d in dpi] if dpi else None,
                      "compression": str(im.info.get("compression", "")),
                      "aspectOnly": "resolution" in im.info and "dpi" not in im.info}))
)";

bool runPillow(const char* script, const QStringList& arguments, QByteArray* out, QString* error) {
    QProcess python;
    python.start(QStringLiteral(SULCARA_PILLOW_PYTHON), QStringList{"-c", script} + arguments);
    // A timeout of 60 seconds, a crash or a nonzero exit all count as failure. errorString is
    // appended so that an interpreter that cannot start, and so writes nothing to standard error,
    // still gives a reason.
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0) {
        *error = QStringLiteral("Pillow (%1) could not read %2: %3")
                     .arg(QStringLiteral(SULCARA_PILLOW_PYTHON), arguments.value(0),
                          QString::fromLocal8Bit(python.readAllStandardError()) + python.errorString());
        return false;
    }
    *out = python.readAllStandardOutput();
    return true;
}

} // namespace

bool describeWithPillow(const QString& path, PillowView* view, QString* error) {
    QByteArray out;
    if (!runPillow(kDescribeScript, {path}, &out, error)) return false;
    // Output that is not a JSON object yields an empty object. The fields then stay empty,
    // aspectOnly is false and there is no dpi.
    const QJsonObject description = QJsonDocument::fromJson(out).object();
    view->mode = description.value("mode").toString();
    view->compression = description.value("compression").toString();
    view->aspectOnly = description.value("aspectOnly").toBool();
    const QJsonArray dpi = description.value("dpi").toArray();
    // Only a pair gives values; null or any other length leaves both dpi values empty.
    view->dpiX = dpi.size() == 2 ? std::optional<double>(dpi[0].toDouble()) : std::nullopt;
    view->dpiY = dpi.size() == 2 ? std::optional<double>(dpi[1].toDouble()) : std::nullopt;
    return true;
}

bool readWithPillow(const QString& path, QImage* picture, QString* error) {
    // The scratch folder and the raw file in it are removed when the function returns, which is
    // after the bytes have been read.
    QTemporaryDir scratch;
    const QString rawPath = scratch.filePath("pixels.rgba");
    QByteArray out;
    if (!runPillow(kScript, {path, rawPath}, &out, error)) return false;
    const QStringList size = QString::fromLatin1(out).split(' ');
    QFile raw(rawPath);
    if (size.size() != 2 || !raw.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Pillow gave no pixels for %1").arg(path);
        return false;
    }
    const int width = size[0].toInt(), height = size[1].toInt();
    const QByteArray bytes = raw.readAll();
    // The product is taken in qsizetype: a 2 x 3 picture needs 24 bytes, and any other count is
    // refused.
    if (bytes.size() != static_cast<qsizetype>(width) * height * 4) {
        *error = QStringLiteral("Pillow gave %1 bytes for %2 x %3").arg(bytes.size()).arg(width).arg(height);
        return false;
    }
    QImage result(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The bytes hold four per pixel, in the order R, G, B, A, row after row.
            const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + (y * width + x) * 4;
            result.setPixel(x, y, qRgba(p[0], p[1], p[2], p[3]));
        }
    }
    *picture = result;
    return true;
}

bool runPillowScript(const char* script, const QStringList& arguments, QString* error) {
    QProcess python;
    python.start(QStringLiteral(SULCARA_PILLOW_PYTHON), QStringList{"-c", script} + arguments);
    // Unlike runPillow, this drops standard output; only success or the error text is kept.
    if (python.waitForFinished(60000) && python.exitStatus() == QProcess::NormalExit &&
        python.exitCode() == 0)
        return true;
    *error = QStringLiteral("Pillow (%1) failed: %2")
                 .arg(QStringLiteral(SULCARA_PILLOW_PYTHON),
                      QString::fromLocal8Bit(python.readAllStandardError()) + python.errorString());
    return false;
}

} // namespace sulcara::testing
