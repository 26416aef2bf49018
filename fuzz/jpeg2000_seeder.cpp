// Seeds for the JPEG 2000 fuzzer: small JP2 files and code streams made by our own writer, grey
// and colour, whole (up to 2500 pixels) and lossy.
#include "jpeg2000.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Every pixel gets alpha 255. In grey mode all three channels take r, so for x = 3, y = 2 each
// channel is (111 + 22) % 256 = 133.
QImage seedPicture(int width, int height, bool grey) {
    QImage picture(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int r = (x * 37 + y * 11) % 256, g = grey ? r : (x * y) % 256,
                      b = grey ? r : (255 - x * 5) % 256;
            picture.setPixel(x, y, qRgba(r, g, b, 255));
        }
    }
    return picture;
}

// Encodes the picture to memory in the given format and writes those bytes to the path. It returns
// true only when the encode gave status 0 and bytes, every byte was written, and the file closed
// without error.
bool writeSeed(const std::filesystem::path& path, const QImage& picture, const char* format) {
    unsigned char* bytes = nullptr;
    int length = 0;
    const int status = WriteJPEG2000ImageToMemory(picture, &bytes, &length, format);
    bool written = false;
    if (status == 0 && bytes != nullptr) {
        if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
            written = std::fwrite(bytes, 1, static_cast<size_t>(length), file) == static_cast<size_t>(length);
            // The close runs even after a short write, and its result is joined with the write's.
            written = std::fclose(file) == 0 && written;
        }
    }
    // std::free does nothing on a null pointer, so the buffer is released whether the encode
    // succeeded or not.
    std::free(bytes);
    return written;
}

} // namespace

// Exits with 2 on a wrong argument count, with 1 at the first seed that cannot be written, and
// with 0 after all ten.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    struct Seed {
        int width, height;
        bool grey;
    };
    // Five sizes, from a single pixel to a thin 3 x 40 strip, each written as both jp2 and jpc,
    // give ten files with names such as 33x17_grey.jp2.
    constexpr Seed kSeeds[] = {{1, 1, true}, {8, 8, false}, {33, 17, true}, {64, 48, false}, {3, 40, false}};
    int count = 0;
    for (const Seed& seed : kSeeds) {
        for (const char* format : {"jp2", "jpc"}) {
            const std::string name = std::to_string(seed.width) + "x" + std::to_string(seed.height) +
                                     (seed.grey ? "_grey." : "_colour.") + format;
            // Seeds already written stay in the folder when a later one fails.
            if (!writeSeed(folder / name, seedPicture(seed.width, seed.height, seed.grey), format)) {
                std::fprintf(stderr, "cannot write seed %s\n", name.c_str());
                return 1;
            }
            ++count;
        }
    }
    std::printf("%d seeds written to %s\n", count, folder.c_str());
    return 0;
}
