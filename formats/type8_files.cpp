// Type-8 data on disk: the data file, its three-line side file, and the names they take.
#include "type8.h"

#include "file_io.h"

#include <QFileInfo>
#include <QStringList>

namespace sulcara::type8 {

namespace {

// Three short lines of numbers; far less than this.
constexpr qint64 kLargestSideFile = 4096;

QString withExtension(const QString& path, const QString& extension) {
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    // A name such as ".bin" or "folder.d/sig" has no extension to replace.
    if (suffix.isEmpty() || info.completeBaseName().isEmpty()) return path + extension;
    return path.left(path.size() - suffix.size() - 1) + extension;
}

// A complete file under a temporary name, ready to replace path; false with the error set when
// any of it could not be written.
bool prepareSave(PendingFile* file, const QString& path, const QByteArray& bytes, QString* error) {
    QString reason;
    if (file->prepare(path, bytes, &reason)) return true;
    *error = QStringLiteral("Error: cannot write %1: %2").arg(path, reason);
    return false;
}

struct SizeAndForm {
    std::optional<SideFile> side;
    ReadFailure failure = ReadFailure::None;
    QString error;
};

// The values the request leaves out, from the side file next to the data file.
SizeAndForm completeFromSideFile(const ReadRequest& request) {
    SideFile values;
    if (request.width && request.height && request.compression) {
        values = {static_cast<int>(*request.compression), *request.width, *request.height};
        return {values, ReadFailure::None, {}};
    }
    const QString sidePath = sideFilePath(request.dataPath);
    if (!QFileInfo::exists(sidePath)) {
        if (!request.width || !request.height)
            return {std::nullopt, ReadFailure::SizeMissing,
                    QStringLiteral("Error: Please enter image width and height.")};
        return {std::nullopt, ReadFailure::SizeMissing,
                QStringLiteral("Error: no compression given and no side file %1").arg(sidePath)};
    }
    // A side file is three short lines; anything much longer is not one.
    QByteArray text;
    QString reason;
    if (!readWholeFile(sidePath, &text, &reason, kLargestSideFile))
        return {std::nullopt, ReadFailure::CannotRead,
                QStringLiteral("Error: cannot read %1: %2").arg(sidePath, reason)};
    const SideFileResult parsed = parseSideFile(QString::fromLocal8Bit(text));
    if (!parsed.error.isEmpty())
        return {std::nullopt, ReadFailure::BadSideFile,
                QStringLiteral("%1 (%2)").arg(parsed.error, sidePath)};
    values = parsed.side;
    if (request.width) values.width = *request.width;
    if (request.height) values.height = *request.height;
    if (request.compression) values.compression = static_cast<int>(*request.compression);
    return {values, ReadFailure::None, {}};
}

} // namespace

QString sideFileText(const SideFile& side) {
    return QStringLiteral("%1\n%2\n%3\n").arg(side.compression).arg(side.width).arg(side.height);
}

SideFileResult parseSideFile(const QString& text) {
    QStringList lines = text.split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    if (lines.size() < 3)
        return {{}, QStringLiteral("Error: the side file needs three lines (compression, width, height)")};
    int values[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        values[i] = lines[i].trimmed().toInt(&ok);
        if (!ok) return {{}, QStringLiteral("Error: line %1 of the side file is not a number").arg(i + 1)};
    }
    const SideFile side{values[0], values[1], values[2]};
    if (side.compression != 0 && side.compression != 1)
        return {{},
                QStringLiteral("Error: the side file names an unknown compression %1").arg(side.compression)};
    if (side.width <= 0 || side.height <= 0)
        return {{}, QStringLiteral("Error: the side file's width and height must be positive")};
    return {side, {}};
}

QString dataFilePath(const QString& chosenPath) {
    return withExtension(chosenPath, QStringLiteral(".bin"));
}
QString sideFilePath(const QString& chosenPath) {
    return withExtension(chosenPath, QStringLiteral(".txt"));
}

QString writeFiles(const QImage& picture, const QString& chosenPath, Compression compression, bool invert) {
    const EncodeResult encoded = encodePicture(picture, compression, invert);
    if (!encoded.error.isEmpty()) return encoded.error;
    const SideFile side{static_cast<int>(compression), picture.width(), picture.height()};

    // Both files are complete on disk before either replaces what was there, and then both are
    // replaced or neither: a new data file beside an old side file would no longer read back.
    QString error;
    PendingFile data, sideFile;
    if (!prepareSave(&data, dataFilePath(chosenPath), encoded.data, &error) ||
        !prepareSave(&sideFile, sideFilePath(chosenPath), sideFileText(side).toLocal8Bit(), &error))
        return error;
    QString reason;
    if (!commitTogether(data, sideFile, &reason))
        return QStringLiteral("Error: cannot write %1: %2").arg(dataFilePath(chosenPath), reason);
    return {};
}

ReadResult readFile(const ReadRequest& request) {
    ReadResult result;
    const SizeAndForm values = completeFromSideFile(request);
    if (!values.side) {
        result.failure = values.failure;
        result.error = values.error;
        return result;
    }
    result.used = *values.side;

    QByteArray data;
    QString reason;
    if (!readWholeFile(request.dataPath, &data, &reason)) {
        result.failure = ReadFailure::CannotRead;
        result.error = QStringLiteral("Error: cannot read %1: %2").arg(request.dataPath, reason);
        return result;
    }
    const DecodeResult decoded =
        decodePicture(data, result.used.width, result.used.height,
                      static_cast<Compression>(result.used.compression), request.invert);
    result.picture = decoded.picture;
    if (!decoded.error.isEmpty()) {
        result.failure = ReadFailure::BadData;
        result.error = QStringLiteral("%1 (%2)").arg(decoded.error, request.dataPath);
    }
    return result;
}

} // namespace sulcara::type8
