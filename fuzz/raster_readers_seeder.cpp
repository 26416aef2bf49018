// Seeds for the TGA and 16-bit BMP fuzzer: small files of each TGA image type (true-colour,
// grey and colour-mapped, plain and run-length coded, both origins) and 16-bit BMP files with
// and without channel masks, all written here byte by byte.
#include <QByteArray>
#include <QtEndian>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Every TGA and BMP seed is 5 x 5 pixels.
constexpr int kSide = 5;

// Builds the 18-byte TGA header. Byte 1 is the colour map type, byte 2 the image type, bytes 5 and
// 7 the map length and entry bits, and bytes 12 and 14 the low bytes of width and height. Byte 16
// is the pixel depth. Byte 17 sets 0x20 for a top-left origin and 8 alpha bits for 32-bit pixels.
QByteArray tgaHeader(int imageType, int bitsPerPixel, bool topLeft, bool colourMapped) {
    QByteArray header(18, '\0');
    header[1] = colourMapped ? 1 : 0;
    header[2] = static_cast<char>(imageType);
    if (colourMapped) {
        header[5] = 4; // four entries of 24 bits
        header[7] = 24;
    }
    header[12] = kSide;
    header[14] = kSide;
    header[16] = static_cast<char>(bitsPerPixel);
    header[17] = static_cast<char>((topLeft ? 0x20 : 0) | (bitsPerPixel == 32 ? 8 : 0));
    return header;
}

// Types 1 and 9 are colour-mapped, and 9 and above are run-length coded. A colour-mapped file
// carries its four 24-bit map entries, 12 bytes, right after the header.
QByteArray tga(int imageType, int bitsPerPixel, bool topLeft) {
    const bool colourMapped = imageType == 1 || imageType == 9;
    const bool runLength = imageType >= 9;
    QByteArray file = tgaHeader(imageType, bitsPerPixel, topLeft, colourMapped);
    if (colourMapped) file += QByteArray("\x00\x00\x00\xff\x00\x00\x00\xff\x00\xff\xff\xff", 12);
    const int bytesPerPixel = bitsPerPixel / 8;
    for (int row = 0; row < kSide; ++row) {
        // The run header 0x80 | 3 repeats the next pixel 3 + 1 = 4 times. The raw header 0 is
        // followed by one literal pixel, so each row holds 4 + 1 = 5 pixels.
        if (runLength) { // one run of the row's colour and one literal pixel
            file += static_cast<char>(0x80 | (kSide - 2));
            // A colour index of row % 4 stays within the four map entries.
            file += QByteArray(bytesPerPixel, static_cast<char>(colourMapped ? row % 4 : row * 40));
            file += '\0';
            file += QByteArray(bytesPerPixel, '\x7f');
        } else {
            // Literal rows cycle the index through (row + x) % 4, or store (row * 5 + x) * 9,
            // which is at most 216 for the last pixel.
            for (int x = 0; x < kSide; ++x)
                file += QByteArray(bytesPerPixel,
                                   static_cast<char>(colourMapped ? (row + x) % 4 : (row * kSide + x) * 9));
        }
    }
    return file;
}

// The header is 14 + 40 bytes, plus 12 for the three channel masks. Rows are padded to four bytes:
// (5 * 2 + 3) / 4 * 4 = 12 bytes, so each row ends with 2 padding bytes.
QByteArray sixteenBitBmp(bool masks) {
    const int dataOffset = 14 + 40 + (masks ? 12 : 0);
    const int rowBytes = (kSide * 2 + 3) / 4 * 4;
    QByteArray bmp(dataOffset + rowBytes * kSide, '\0');
    auto* p = reinterpret_cast<uchar*>(bmp.data());
    p[0] = 'B';
    p[1] = 'M';
    qToLittleEndian<quint32>(static_cast<quint32>(bmp.size()), p + 2);
    qToLittleEndian<quint32>(static_cast<quint32>(dataOffset), p + 10);
    qToLittleEndian<quint32>(40, p + 14);
    qToLittleEndian<qint32>(kSide, p + 18);
    // The masked variant stores a negative height, so its rows run top-down. The plain one runs
    // bottom-up.
    qToLittleEndian<qint32>(masks ? -kSide : kSide, p + 22);
    qToLittleEndian<quint16>(1, p + 26);
    qToLittleEndian<quint16>(16, p + 28);
    // Compression 3 takes the 5-6-5 masks below. Compression 0 leaves 16-bit pixels in the default
    // 5-5-5 layout.
    qToLittleEndian<quint32>(masks ? 3 : 0, p + 30);
    if (masks) {
        qToLittleEndian<quint32>(0xF800, p + 54);
        qToLittleEndian<quint32>(0x07E0, p + 58);
        qToLittleEndian<quint32>(0x001F, p + 62);
    }
    // Pixel i goes to row i / 5 and column i % 5 with the value i * 2731 wrapped to 16 bits. The
    // values spread over the range, and i = 24 wraps to 8.
    for (int i = 0; i < kSide * kSide; ++i)
        qToLittleEndian<quint16>(static_cast<quint16>(i * 2731),
                                 p + dataOffset + (i / kSide) * rowBytes + (i % kSide) * 2);
    return bmp;
}

// Returns true only when every byte was written and the close succeeded. The file is closed even
// after a short write.
bool writeSeed(const std::filesystem::path& path, const QByteArray& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), file) ==
                         static_cast<size_t>(bytes.size());
    return std::fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::filesystem::create_directories(folder);
    struct Seed {
        int imageType, bitsPerPixel;
    };
    // Covers true-colour at 24, 32 and 16 bits and its run-length form, grey and run-length grey,
    // and colour-mapped plain and run-length. Each is written with both origins, giving 16 TGA
    // files.
    constexpr Seed kTgaSeeds[] = {{2, 24}, {2, 32}, {2, 16}, {10, 24}, {3, 8}, {11, 8}, {1, 8}, {9, 8}};
    bool ok = true;
    for (const Seed& seed : kTgaSeeds) {
        for (const bool topLeft : {false, true}) {
            const std::string name = "type" + std::to_string(seed.imageType) + "_" +
                                     std::to_string(seed.bitsPerPixel) + (topLeft ? "_top" : "_bottom") +
                                     ".tga";
            // The write comes before && ok, so every seed is still attempted after one fails.
            ok = writeSeed(folder / name, tga(seed.imageType, seed.bitsPerPixel, topLeft)) && ok;
        }
    }
    ok = writeSeed(folder / "bmp555.bmp", sixteenBitBmp(false)) && ok;
    ok = writeSeed(folder / "bmp565.bmp", sixteenBitBmp(true)) && ok;
    // Returns 1 when any of the 18 files failed to write.
    return ok ? 0 : 1;
}
