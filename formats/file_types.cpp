/*
 * Maps each FileType to its table row, save format number, extensions, Qt format name and search
 * masks. The enum's value is the row index and the format number is that plus one, so the table
 * order must follow the enum. Extension lookups try each row's own extension before the other
 * names.
 */
#include "file_types.h"

namespace sulcara {

namespace {
// Rows must stay in FileType declaration order, because fileTypeRow indexes this array directly by
// the enum's value.
constexpr std::array<FileTypeRow, 10> kFileTypes{{
    {FileType::Wsq, "WSQ image file (*.wsq)", "*.wsq", ".wsq"},
    {FileType::Bmp, "BMP image file (*.bmp)", "*.bmp", ".bmp"},
    {FileType::Icns, "ICNS image file (*.icns)", "*.icns", ".icns"},
    {FileType::Jpg, "JPG image file (*.jpg)", "*.jpg", ".jpg"},
    {FileType::Jp2, "JPEG2000 image file (*.jp2)", "*.jp2", ".jp2"},
    {FileType::Jpc, "JPEG2000 image file (*.jpc)", "*.jpc", ".jpc"},
    {FileType::Gif, "GIF image file (*.gif)", "*.gif", ".gif"},
    {FileType::Png, "PNG image file (*.png)", "*.png", ".png"},
    {FileType::Tif, "TIFF image file (*.tif)", "*.tif", ".tif"},
    {FileType::Tga, "TGA image file (*.tga)", "*.tga", ".tga"},
}};

// Other names in common use for the files of a row; a save still writes the row's own extension.
struct OtherExtension {
    FileType type;
    const char* extension;
};
constexpr OtherExtension kOtherExtensions[] = {
    {FileType::Jpg, ".jpeg"}, {FileType::Jpg, ".jfif"}, {FileType::Jp2, ".jpf"},
    {FileType::Jpc, ".j2k"},  {FileType::Jpc, ".j2c"},  {FileType::Tif, ".tiff"},
};

// Where the file name starts: after the last separator of either kind, so that a dot in a
// folder name never counts as the file's extension.
qsizetype fileNameStart(const QString& path) {
    // lastIndexOf gives -1 when there is no separator, so the start is then 0; for "a.b/c" it is
    // 4.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype backslash = path.lastIndexOf(QLatin1Char('\\'));
    return std::max(slash, backslash) + 1;
}
} // namespace

const std::array<FileTypeRow, 10>& fileTypeTable() {
    return kFileTypes;
}

int fileTypeRowIndex(FileType type) {
    return static_cast<int>(type);
}

const FileTypeRow& fileTypeRow(FileType type) {
    return kFileTypes[static_cast<std::size_t>(type)];
}

int formatNumberOf(FileType type) {
    return fileTypeRowIndex(type) + 1;
}

std::optional<FileType> fileTypeForFormatNumber(int formatNumber) {
    // Numbers outside 1..10 give nullopt; 4 gives row 3, Jpg.
    if (formatNumber < 1 || formatNumber > static_cast<int>(kFileTypes.size())) return std::nullopt;
    return kFileTypes[static_cast<std::size_t>(formatNumber - 1)].type;
}

std::optional<FileType> fileTypeForExtension(const QString& extensionWithDot) {
    for (const FileTypeRow& row : kFileTypes) {
        // The match is case-sensitive, so ".JPG" finds no row.
        if (extensionWithDot == QLatin1String(row.extension)) return row.type;
    }
    for (const OtherExtension& other : kOtherExtensions) {
        if (extensionWithDot == QLatin1String(other.extension)) return other.type;
    }
    return std::nullopt;
}

const char* qtImageFormat(FileType type) {
    switch (type) {
    case FileType::Bmp:
        return "bmp";
    case FileType::Icns:
        return "icns";
    case FileType::Jpg:
        return "jpeg";
    case FileType::Gif:
        return "gif";
    case FileType::Png:
        return "png";
    case FileType::Tif:
        return "tiff";
    // Wsq, Jp2, Jpc and Tga land here.
    default:
        return nullptr;
    }
}

QStringList searchMasksOf(FileType type) {
    QStringList masks{QLatin1String(fileTypeRow(type).mask)};
    for (const OtherExtension& other : kOtherExtensions) {
        // For Tif this gives "*.tif" then "*.tiff"; for Png only "*.png".
        if (other.type == type) masks << QLatin1Char('*') + QLatin1String(other.extension);
    }
    return masks;
}

QStringList allSearchMasks() {
    QStringList masks;
    for (const FileTypeRow& row : kFileTypes)
        masks << searchMasksOf(row.type);
    return masks;
}

QString extensionOf(const QString& name) {
    const qsizetype start = fileNameStart(name);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // This also covers no dot at all (-1); for "x.d/file" the dot at 1 lies before the start at 4,
    // so the result is empty. "a.tar.gz" gives ".gz".
    if (dot < start) return QString();
    return name.mid(dot);
}

QString withForcedExtension(const QString& path, FileType type) {
    const qsizetype start = fileNameStart(path);
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // "scan.jpeg" with Jpg becomes "scan.jpg"; "scan" with Wsq becomes "scan.wsq".
    const QString stem = dot < start ? path : path.left(dot);
    return stem + QLatin1String(fileTypeRow(type).extension);
}

} // namespace sulcara
