// Type-8 data files and their side files on disk.
#include "type8.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace sulcara::type8;

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;

// For an odd width the middle column stays white, because only width / 2 columns are painted.
QImage halfBlackPicture(int width, int height) {
    QImage picture(width, height, QImage::Format_ARGB32);
    picture.fill(kWhite);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x)
            picture.setPixel(x, y, kBlack);
    return picture;
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An ASSERT inside a void helper only leaves the helper; the calling test goes on.
void writeText(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

class Type8Files : public testing::Test {
  protected:
    QString path(const QString& name) const { return folder.filePath(name); }
    QTemporaryDir folder;
};

TEST_F(Type8Files, WritesTheDataFileAndItsSideFile) {
    ASSERT_EQ(writeFiles(halfBlackPicture(16, 2), path("sig.bin"), Compression::Uncompressed, false),
              QString());
    // Each row is eight black pixels then eight white ones, and white is coded as 1 bits, so each
    // row gives 0x00 then 0xFF.
    EXPECT_EQ(fileBytes(path("sig.bin")), QByteArray("\x00\xFF\x00\xFF", 4));
    EXPECT_EQ(fileBytes(path("sig.txt")), QByteArray("0\n16\n2\n"));
}

TEST_F(Type8Files, TheChosenNameGetsBothExtensions) {
    ASSERT_EQ(writeFiles(halfBlackPicture(16, 2), path("scan.png"), Compression::Facsimile, false),
              QString());
    // The chosen name's extension is replaced: scan.png yields scan.bin and scan.txt, and no
    // scan.png is ever created.
    EXPECT_TRUE(QFile::exists(path("scan.bin")));
    EXPECT_EQ(fileBytes(path("scan.txt")), QByteArray("1\n16\n2\n"));
    EXPECT_FALSE(QFile::exists(path("scan.png")));
    // A dot in a folder name is not read as an extension, so the bare name gets .bin appended.
    EXPECT_EQ(dataFilePath("/tmp/folder.d/sig"), "/tmp/folder.d/sig.bin");
    // Only the last suffix is replaced, so sig.v2.bin becomes sig.v2.txt.
    EXPECT_EQ(sideFilePath("/tmp/sig.v2.bin"), "/tmp/sig.v2.txt");
}

TEST_F(Type8Files, FacsimileReadsBackThroughItsSideFile) {
    const QImage picture = halfBlackPicture(16, 2);
    ASSERT_EQ(writeFiles(picture, path("sig.bin"), Compression::Facsimile, false), QString());
    // Width, height and compression are all left empty, so the side file supplies all three.
    const ReadResult plain = readFile({path("sig.bin"), std::nullopt, std::nullopt, std::nullopt, false});
    ASSERT_EQ(plain.error, QString());
    EXPECT_EQ(plain.picture, picture);
    // used reports the values actually applied, here the compression code taken from the side
    // file.
    EXPECT_EQ(plain.used.compression, 1);

    const ReadResult inverted = readFile({path("sig.bin"), std::nullopt, std::nullopt, std::nullopt, true});
    QImage reversed = picture;
    reversed.invertPixels();
    EXPECT_EQ(inverted.picture, reversed);
}

TEST_F(Type8Files, GivenValuesWinOverTheSideFile) {
    ASSERT_EQ(writeFiles(halfBlackPicture(16, 2), path("sig.bin"), Compression::Uncompressed, false),
              QString());
    // The four bytes read as an 8 x 4 picture: the side file's 16 x 2 is not used.
    const ReadResult result = readFile({path("sig.bin"), 8, 4, Compression::Uncompressed, false});
    ASSERT_EQ(result.error, QString());
    EXPECT_EQ(result.picture.size(), QSize(8, 4));
    // At width 8 each byte is one row, so 0x00, 0xFF, 0x00, 0xFF read as black, white, black and
    // white rows.
    EXPECT_EQ(result.picture.pixel(0, 0), kBlack);
    EXPECT_EQ(result.picture.pixel(0, 1), kWhite);

    // A missing height brings the side file's size in; the given width still wins.
    const ReadResult partly = readFile({path("sig.bin"), 8, std::nullopt, std::nullopt, false});
    EXPECT_EQ(partly.picture.size(), QSize(8, 2));
}

TEST_F(Type8Files, NoSizeAndNoSideFileAsksForTheSize) {
    // Two bytes and no side file: with no size given, the reader has nothing to take it from.
    writeText(path("lone.bin"), QByteArray("\x00\xFF", 2));
    const ReadResult result =
        readFile({path("lone.bin"), std::nullopt, std::nullopt, Compression::Uncompressed, false});
    // The failure code lets a caller tell a missing size apart from other errors, while the text
    // is the same prompt the encoder uses.
    EXPECT_EQ(result.failure, ReadFailure::SizeMissing);
    EXPECT_EQ(result.error, "Error: Please enter image width and height.");
    EXPECT_TRUE(result.picture.isNull());
}

TEST_F(Type8Files, AMissingDataFileIsAReadError) {
    // A full size is given, so the only thing that can fail is opening the file, and the message
    // names that file.
    const ReadResult result = readFile({path("absent.bin"), 16, 2, Compression::Uncompressed, false});
    EXPECT_EQ(result.failure, ReadFailure::CannotRead);
    EXPECT_TRUE(result.error.contains("absent.bin"));
}

// valid says whether parseSideFile accepts the text; every valid case describes a 16-wide picture.
struct SideFileCase {
    const char* name;
    const char* text;
    bool valid;
};

// Test lists show the case name rather than the bytes of the case.
void PrintTo(const SideFileCase& value, std::ostream* out) {
    *out << value.name;
}

// Accepted are CRLF line ends, spaces around the numbers, no final newline and extra lines after
// the third. Refused are fewer than three lines, a word in place of a number, compression 2, and a
// zero or negative size.
const SideFileCase kSideFiles[] = {
    {"Plain", "0\n16\n2\n", true},
    {"WindowsLineEnds", "0\r\n16\r\n2\r\n", true},
    {"SpacesAndNoLastLineEnd", " 0 \n 16\n2", true},
    {"MoreLinesThanThree", "0\n16\n2\nextra\n", true},
    {"Empty", "", false},
    {"TwoLines", "0\n16\n", false},
    {"NotANumber", "0\nwide\n2\n", false},
    {"UnknownCompression", "2\n16\n2\n", false},
    {"ZeroWidth", "0\n0\n2\n", false},
    {"NegativeHeight", "0\n16\n-2\n", false},
};

class Type8SideFiles : public testing::TestWithParam<SideFileCase> {};

TEST_P(Type8SideFiles, AreReadOrRefused) {
    const SideFileResult parsed = parseSideFile(QString::fromLatin1(GetParam().text));
    EXPECT_EQ(parsed.error.isEmpty(), GetParam().valid) << parsed.error.toStdString();
    if (GetParam().valid) {
        EXPECT_EQ(parsed.side.width, 16);
    }

    // Through a real file the verdict is the same, and a refused side file reads nothing.
    QTemporaryDir folder;
    // Real data exists, so a refusal can only come from the side file's text.
    writeText(folder.filePath("sig.bin"), QByteArray("\x00\xFF\x00\xFF", 4));
    writeText(folder.filePath("sig.txt"), GetParam().text);
    const ReadResult result =
        readFile({folder.filePath("sig.bin"), std::nullopt, std::nullopt, std::nullopt, false});
    // A refused side file ends the read with BadSideFile and a null picture; there is no fallback
    // to defaults.
    EXPECT_EQ(result.failure == ReadFailure::BadSideFile, !GetParam().valid);
    EXPECT_EQ(result.picture.isNull(), !GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(Texts, Type8SideFiles, testing::ValuesIn(kSideFiles),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

TEST_F(Type8Files, AFailedWriteLeavesNothingBehind) {
    // Nothing to code: neither file appears (the side file is not written ahead of the data).
    EXPECT_FALSE(writeFiles(QImage(), path("empty.bin"), Compression::Uncompressed, false).isEmpty());
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
    // A folder that does not exist: an error naming the file.
    const QString error =
        writeFiles(halfBlackPicture(16, 2), path("missing/sig.bin"), Compression::Facsimile, false);
    // A missing folder fails the write, and the error names the data file.
    EXPECT_TRUE(error.contains("sig.bin")) << error.toStdString();
}

TEST_F(Type8Files, ReplacesAnEarlierPairWhole) {
    // The first pair is large, 64 × 64, so if the second write does not truncate the data file,
    // stale bytes would remain.
    ASSERT_EQ(writeFiles(halfBlackPicture(64, 64), path("sig.bin"), Compression::Uncompressed, false),
              QString());
    ASSERT_EQ(writeFiles(halfBlackPicture(16, 2), path("sig.bin"), Compression::Uncompressed, true),
              QString());
    // The second write is inverted, so black pixels are now 1 bits: 0xFF then 0x00 for each row.
    EXPECT_EQ(fileBytes(path("sig.bin")), QByteArray("\xFF\x00\xFF\x00", 4));
    // The side file is identical to the plain case, because it has no entry for inversion.
    EXPECT_EQ(fileBytes(path("sig.txt")), QByteArray("0\n16\n2\n"));
}

} // namespace
