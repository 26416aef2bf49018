// The ten picture file types the program opens and saves, in the fixed row order that the save
// panel, the converter and folder navigation share, and the extension rules around them.
#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace sulcara {

// Row order of the file-type table; the save format number is the row + 1.
enum class FileType { Wsq, Bmp, Icns, Jpg, Jp2, Jpc, Gif, Png, Tif, Tga };

struct FileTypeRow {
    FileType type;
    const char* description; // list text, e.g. "WSQ image file (*.wsq)"
    const char* mask;        // search mask, e.g. "*.wsq"
    const char* extension;   // extension written by a save, e.g. ".wsq"
};

const std::array<FileTypeRow, 10>& fileTypeTable();

const FileTypeRow& fileTypeRow(FileType type);

// Row index 0..9 of the type and the save format number (row + 1).
int fileTypeRowIndex(FileType type);
int formatNumberOf(FileType type);
std::optional<FileType> fileTypeForFormatNumber(int formatNumber);

// Exact, case-sensitive match of an extension with its dot (".wsq").  The other names that the same
// kinds of file commonly carry belong to their rows: ".jpeg" and ".jfif" are JPG, ".tiff" is TIF,
// ".j2k" and ".j2c" are bare code streams (JPC) and ".jpf" a JP2 file.
std::optional<FileType> fileTypeForExtension(const QString& extensionWithDot);

// The name of Qt's image reader and writer for the row's files ("tiff"); null for the rows that
// have coders of their own here (WSQ, JPEG 2000, TGA).
const char* qtImageFormat(FileType type);

// The search masks of a row: its own ("*.tif") first, then those of its other names ("*.tiff").
QStringList searchMasksOf(FileType type);

// The search masks of all ten rows in row order, each row's own mask before its other names.
QStringList allSearchMasks();

// The text from the last dot of the last path element on, dot included; "" when that element has no dot.
QString extensionOf(const QString& name);

// The path with its extension replaced by the type's: the text from the last dot of the file name on
// is replaced, and a file name without a dot gets the extension appended.
QString withForcedExtension(const QString& path, FileType type);

} // namespace sulcara
