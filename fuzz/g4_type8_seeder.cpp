// Seeds for the Type-8 fuzzer: data files of both forms written by our own save, and side files,
// each followed by the five bytes that choose how the fuzzer opens it.
#include "type8.h"

#include <QImage>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A white picture with a black zigzag line, three pixels high, running across every column; rows
// outside the picture are skipped.
QImage signaturePicture(int width, int height) {
    QImage picture(width, height, QImage::Format_ARGB32);
    picture.fill(0xFFFFFFFFu);
    for (int x = 0; x < width; ++x) {
        // x*7%11 runs from 0 to 10, so the line wanders up to 5 rows either side of the middle.
        // For height 2 and x 1, y is 1+7-5=3 and every pen row falls outside, so that column stays
        // white.
        const int y = height / 2 + (x * 7 % 11) - 5;
        for (int pen = -1; pen <= 1; ++pen)
            if (y + pen >= 0 && y + pen < height) picture.setPixel(x, y + pen, 0xFF000000u);
    }
    return picture;
}

bool writeSeed(const std::filesystem::path& folder, const std::string& name, const QByteArray& bytes,
               int width, int height, int flags) {
    QByteArray seed = bytes;
    // Appends width-1 and height-1 as little-endian 16-bit pairs, which the fuzzer reads back
    // modulo 1024, plus 1.
    for (const int value : {width - 1, height - 1}) {
        seed.append(static_cast<char>(value & 0xFF));
        seed.append(static_cast<char>(value >> 8));
    }
    // The flag byte comes last: bit 0 selects facsimile and bit 1 invert, as the fuzzer's tail
    // reads it.
    seed.append(static_cast<char>(flags));
    std::ofstream file(folder / name, std::ios::binary);
    file.write(seed.constData(), seed.size());
    return static_cast<bool>(file);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::filesystem::create_directories(folder);
    using sulcara::type8::Compression;
    bool ok = true;
    for (const auto& [width, height] : {std::pair{16, 2}, std::pair{13, 7}, std::pair{120, 40}}) {
        const QImage picture = signaturePicture(width, height);
        // All four flag values for each size, with each file named data_WxH_flags.
        for (const int flags : {0, 1, 2, 3}) {
            const auto compression = (flags & 1) != 0 ? Compression::Facsimile : Compression::Uncompressed;
            const auto encoded = sulcara::type8::encodePicture(picture, compression, (flags & 2) != 0);
            const std::string name =
                "data_" + std::to_string(width) + "x" + std::to_string(height) + "_" + std::to_string(flags);
            // A failed encode also counts as failure and skips the write.
            ok &= encoded.error.isEmpty() && writeSeed(folder, name, encoded.data, width, height, flags);
        }
    }
    // The side-file text, which the fuzzer also reads from the same bytes, with a 16 x 2 tail and
    // flags 1.
    ok &= writeSeed(folder, "side_file", sulcara::type8::sideFileText({1, 16, 2}).toLatin1(), 16, 2, 1);
    if (!ok) std::fprintf(stderr, "cannot write seeds to %s\n", argv[1]);
    return ok ? 0 : 1;
}
