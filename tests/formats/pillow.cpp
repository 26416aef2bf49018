#include "pillow.h"

#include <QFile>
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
} // namespace

bool readWithPillow(const QString& path, QImage* picture, QString* error) {
    QTemporaryDir scratch;
    const QString rawPath = scratch.filePath("pixels.rgba");
    QProcess python;
    python.start(QStringLiteral(SULCARA_PILLOW_PYTHON), {"-c", kScript, path, rawPath});
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0) {
        *error = QStringLiteral("Pillow (%1) could not read %2: %3")
                     .arg(QStringLiteral(SULCARA_PILLOW_PYTHON), path,
                          QString::fromLocal8Bit(python.readAllStandardError()) + python.errorString());
        return false;
    }
    const QStringList size = QString::fromLatin1(python.readAllStandardOutput()).split(' ');
    QFile raw(rawPath);
    if (size.size() != 2 || !raw.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Pillow gave no pixels for %1").arg(path);
        return false;
    }
    const int width = size[0].toInt(), height = size[1].toInt();
    const QByteArray bytes = raw.readAll();
    if (bytes.size() != static_cast<qsizetype>(width) * height * 4) {
        *error = QStringLiteral("Pillow gave %1 bytes for %2 x %3").arg(bytes.size()).arg(width).arg(height);
        return false;
    }
    QImage result(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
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
    if (python.waitForFinished(60000) && python.exitStatus() == QProcess::NormalExit &&
        python.exitCode() == 0)
        return true;
    *error = QStringLiteral("Pillow (%1) failed: %2")
                 .arg(QStringLiteral(SULCARA_PILLOW_PYTHON),
                      QString::fromLocal8Bit(python.readAllStandardError()) + python.errorString());
    return false;
}

} // namespace sulcara::testing
