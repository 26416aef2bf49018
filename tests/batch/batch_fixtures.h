// Small pictures and folders made by the tests themselves, and what a run left behind.
#pragma once

#include "picture_pipeline.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QString>
#include <QStringList>

#include <ostream>

// Readable failures: strings as text, not as arrays of UTF-16 units.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace sulcara::testing {

// A grey picture of the given level with a little structure, so the encoders have work to do.
inline QImage greyPicture(int width, int height, int level) {
    QImage picture(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int g = std::clamp(level + ((x / 4 + y / 4) % 2) * 12 - 6, 0, 255);
            picture.setPixel(x, y, qRgb(g, g, g));
        }
    return picture;
}

// The picture with its top left pixel slightly red: no longer grey.
inline QImage tinted(QImage picture) {
    const QRgb corner = picture.pixel(0, 0);
    picture.setPixel(
        0, 0,
        qRgb(std::min(qRed(corner) + 1, 255), qGreen(corner), qBlue(corner) > 0 ? qBlue(corner) - 1 : 1));
    return picture;
}

// Writes the picture in the type of the name's extension, creating the folders on the way.
inline void writePicture(const QString& path, const QImage& picture) {
    QDir().mkpath(QFileInfo(path).path());
    PictureWorkState state;
    const QString extension = extensionOf(path).toLower();
    const FileType type = fileTypeForExtension(extension).value_or(FileType::Png);
    const SaveResult saved = state.saveToFile(picture, path, type, {});
    // saveToFile forces the lower-case extension; give the file the name asked for.
    if (saved.writtenPath != path) QFile::rename(saved.writtenPath, path);
}

inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

inline QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file under the folder (hidden ones too, where temporary files would hide), relative and sorted.
inline QStringList filesUnder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// The grey level in the middle of a picture file as the program opens it (-1 when it does not open).
inline int middleGrey(const QString& path) {
    PictureWorkState state;
    const OpenResult opened = state.openFile(path);
    if (!opened.opened()) return -1;
    return qGray(opened.picture.pixel(opened.picture.width() / 2 + 2, opened.picture.height() / 2 + 2));
}

} // namespace sulcara::testing
