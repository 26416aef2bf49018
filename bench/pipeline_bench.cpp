// The open pipeline (read the file's bytes, decode, fill the picture) and the save pipeline (grey
// conversion, encode, the bytes to write) as the window runs them, without an event loop.  Both
// should take well under 50 ms for an 800 x 750 fingerprint.
#include "picture_io.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cmath>

namespace {

using namespace sulcara;

// Sinusoidal ridges whose direction turns around a core, plus sensor noise.
QImage ridgePicture(int width, int height) {
    QImage picture(width, height, QImage::Format_ARGB32);
    QRandomGenerator noise(42);
    const double coreX = width * 0.5, coreY = height * 0.45;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double dx = x - coreX, dy = y - coreY;
            const double radius = std::sqrt(dx * dx + dy * dy);
            const double phase = radius / 9.0 * 2 * M_PI + std::atan2(dy, dx) * 0.5;
            const int g =
                std::clamp(static_cast<int>(128 + 90 * std::sin(phase) + noise.bounded(-20, 21)), 0, 255);
            row[x] = qRgba(g, g, g, 255);
        }
    }
    return picture;
}

QByteArray encoded(const QImage& picture, FileType type) {
    QByteArray bytes;
    QString error;
    if (!encodePicture(picture, type, {}, &bytes, &error)) qFatal("%s", qPrintable(error));
    return bytes;
}

QByteArray readFile(const QString& path) {
    QByteArray bytes;
    QString reason;
    if (!readWholeFile(path, &bytes, &reason))
        qFatal("cannot read %s: %s", qPrintable(path), qPrintable(reason));
    return bytes;
}

void openPipeline(benchmark::State& state, const QString& path) {
    for (auto _ : state) {
        DecodedPicture decoded;
        QString error;
        if (!decodePicture(readFile(path), extensionOf(path), &decoded, &error)) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        benchmark::DoNotOptimize(decoded.picture.constBits());
    }
}

void savePipeline(benchmark::State& state, const QImage& picture, FileType type) {
    for (auto _ : state) {
        QByteArray bytes;
        QString error;
        if (!encodePicture(picture, type, {0.75, 500, "Veltrano"}, &bytes, &error)) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        benchmark::DoNotOptimize(bytes.constData());
    }
}

// One open and one save benchmark per picture: the synthetic one, then each real fingerprint
// found in the shared test data (converted to WSQ first so the open measures our decoder).
void registerPicture(const QString& name, const QImage& picture, const QTemporaryDir& scratch) {
    for (const FileType type : {FileType::Wsq, FileType::Jp2}) {
        const QString extension = QString::fromLatin1(fileTypeRow(type).extension);
        const QString path = scratch.filePath(name + extension);
        QString error;
        if (!writeFileAtomically(path, encoded(picture, type), &error)) qFatal("%s", qPrintable(error));
        const std::string label = (name + extension).toStdString();
        benchmark::RegisterBenchmark(("open/" + label).c_str(), openPipeline, path)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("save/" + label).c_str(), savePipeline, picture, type)
            ->Unit(benchmark::kMillisecond);
    }
}

// Saving a grey print in the types that write it as 8-bit grey (and check every pixel for it).
void registerGreyWriters(const QString& name, const QImage& picture) {
    for (const FileType type : {FileType::Png, FileType::Tif, FileType::Jpg, FileType::Bmp, FileType::Tga}) {
        const std::string label = (name + QLatin1String(fileTypeRow(type).extension)).toStdString();
        benchmark::RegisterBenchmark(("save/" + label).c_str(), savePipeline, picture, type)
            ->Unit(benchmark::kMillisecond);
    }
}

void registerTestData(const QTemporaryDir& scratch) {
    const QDir folder(QStringLiteral(SULCARA_TESTDATA_DIR "/fingerprints"));
    for (const QString& file : folder.entryList({"*.tif", "*.bmp"}, QDir::Files, QDir::Name)) {
        DecodedPicture decoded;
        QString error;
        if (loadPictureFromFile(folder.filePath(file), &decoded, &error)) {
            registerPicture(QFileInfo(file).completeBaseName(), decoded.picture, scratch);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir scratch;
    registerPicture(QStringLiteral("ridges_800x750"), ridgePicture(800, 750), scratch);
    registerGreyWriters(QStringLiteral("ridges_800x750"), ridgePicture(800, 750));
    registerTestData(scratch);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
