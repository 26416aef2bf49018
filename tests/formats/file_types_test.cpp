/*
 * Checks the table of picture file types and the helpers built on it. Each row's type, dialog
 * description, search mask and extension come in a fixed order, and a row's one-based position is
 * its format number. Extension lookup accepts the listed other names but only exact lower-case
 * text with a dot. The tests also cover search masks in table order, taking the extension from a
 * path, and forcing a type's extension onto a path.
 */
#include "file_types.h"

#include <gtest/gtest.h>

namespace sulcara {
namespace {

TEST(FileTypeTable, RowsInOrderWithTheirTextsAndExtensions) {
    struct Row {
        FileType type;
        const char* description;
        const char* mask;
        const char* extension;
    };
    // Order matters: row index + 1 is the format number, so Wsq is 1 and Tga is 10, while 0 and 11
    // fall outside and give no type.
    constexpr Row kExpected[] = {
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
    };
    const auto& table = fileTypeTable();
    ASSERT_EQ(table.size(), std::size(kExpected));
    for (std::size_t row = 0; row < table.size(); ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(table[row].type, kExpected[row].type);
        EXPECT_STREQ(table[row].description, kExpected[row].description);
        EXPECT_STREQ(table[row].mask, kExpected[row].mask);
        EXPECT_STREQ(table[row].extension, kExpected[row].extension);
        EXPECT_EQ(formatNumberOf(table[row].type), static_cast<int>(row) + 1);
        EXPECT_EQ(fileTypeForFormatNumber(static_cast<int>(row) + 1), table[row].type);
    }
    EXPECT_EQ(fileTypeForFormatNumber(0), std::nullopt);
    EXPECT_EQ(fileTypeForFormatNumber(11), std::nullopt);
}

TEST(FileTypeForExtension, ExactAndCaseSensitive) {
    for (const FileTypeRow& row : fileTypeTable()) {
        EXPECT_EQ(fileTypeForExtension(QString::fromLatin1(row.extension)), row.type) << row.extension;
    }
    for (const auto& [other, type] : {std::pair{".jpeg", FileType::Jpg},
                                      {".jfif", FileType::Jpg},
                                      {".tiff", FileType::Tif},
                                      {".j2k", FileType::Jpc},
                                      {".j2c", FileType::Jpc},
                                      {".jpf", FileType::Jp2}}) {
        EXPECT_EQ(fileTypeForExtension(QLatin1String(other)), type) << other;
    }
    // Lookup is case sensitive and needs the leading dot: '.WSQ', '.Png' and 'wsq' are refused, as
    // are unknown, empty and dot-only text.
    for (const char* other : {".WSQ", ".Png", "wsq", ".TIFF", ".pgm", ".bin", "", "."}) {
        EXPECT_EQ(fileTypeForExtension(QString::fromLatin1(other)), std::nullopt) << other;
    }
}

TEST(SearchMasks, EachRowsOwnMaskFirstThenItsOtherNames) {
    EXPECT_EQ(searchMasksOf(FileType::Wsq), QStringList{"*.wsq"});
    EXPECT_EQ(searchMasksOf(FileType::Tif), (QStringList{"*.tif", "*.tiff"}));
    EXPECT_EQ(searchMasksOf(FileType::Jpc), (QStringList{"*.jpc", "*.j2k", "*.j2c"}));
    EXPECT_EQ(allSearchMasks().join(QLatin1Char(';')),
              QStringLiteral("*.wsq;*.bmp;*.icns;*.jpg;*.jpeg;*.jfif;*.jp2;*.jpf;*.jpc;*.j2k;*.j2c;*.gif;"
                             "*.png;*.tif;*.tiff;*.tga"));
}

TEST(ExtensionOf, TextFromTheLastDotOfTheFileName) {
    struct Case {
        const char* name;
        const char* extension;
    };
    // Only the file name counts, so a dot in a folder name ('/data/v1.2/scan') gives nothing, and
    // backslashes count as separators too. A trailing dot gives '.', and a name that starts with a
    // dot is all extension.
    constexpr Case kCases[] = {
        {"scan.wsq", ".wsq"},
        {"/data/prints/scan.WSQ", ".WSQ"},
        {"archive.tar.gz", ".gz"},
        {"/data/v1.2/scan", ""},
        {"C:\\v1.2\\scan", ""},
        {"scan", ""},
        {"scan.", "."},
        {"/home/me/.profile", ".profile"},
        {"", ""},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(extensionOf(QString::fromLatin1(c.name)), QString::fromLatin1(c.extension)) << c.name;
    }
}

TEST(WithForcedExtension, ReplacesOrAppendsTheTypesExtension) {
    struct Case {
        const char* path;
        FileType type;
        const char* written;
    };
    // Only the last extension is replaced, even when it is another type's name. A path without
    // one, or ending in a bare dot, gets the extension added, and a matching extension is kept.
    constexpr Case kCases[] = {
        {"scan", FileType::Wsq, "scan.wsq"},
        {"a.png", FileType::Jpc, "a.jpc"},
        {"/out/photo.jpeg", FileType::Gif, "/out/photo.gif"},
        {"/out/v1.2/scan", FileType::Tif, "/out/v1.2/scan.tif"},
        {"/out/scan.tar.gz", FileType::Bmp, "/out/scan.tar.bmp"},
        {"/out/scan.wsq", FileType::Wsq, "/out/scan.wsq"},
        {"scan.", FileType::Tga, "scan.tga"},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(withForcedExtension(QString::fromLatin1(c.path), c.type), QString::fromLatin1(c.written))
            << c.path;
    }
    // Every row's extension replaces '.bin' in the same path.
    for (const FileTypeRow& row : fileTypeTable()) {
        EXPECT_EQ(withForcedExtension("/tmp/x.bin", row.type), QStringLiteral("/tmp/x") + row.extension);
    }
}

} // namespace
} // namespace sulcara
