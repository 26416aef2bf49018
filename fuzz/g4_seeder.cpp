// Seeds for the Group 4 fuzzer: streams of our own compressor for rasters of many kinds and widths,
// each followed by the four bytes that give the fuzzer its size.
#include "g4_fuzz_input.h"
#include "g4_test_raster.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Writes one corpus file: the stream, then the size tail that split_g4_fuzz_input() reads back as
// width and height.
bool write_seed(const std::filesystem::path& folder, const std::string& name, std::vector<uint8_t> stream,
                int width, int height) {
    // For example, 100 x 10 appends the bytes 99, 0, 9, 0.
    append_g4_fuzz_size(stream, width, height);
    std::ofstream file(folder / name, std::ios::binary);
    file.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
    // False when the file could not be opened or written.
    return static_cast<bool>(file);
}

bool write_raster_seed(const std::filesystem::path& folder, const std::string& name,
                       const TestRaster& raster) {
    // The stream is the encoder's own output for the raster, so the fuzzer starts from inputs that
    // decode.
    return write_seed(folder, name, grp4_encode(raster), raster.width, raster.height);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::filesystem::create_directories(folder);
    bool ok = true;
    // The rasters vary in kind and in width, from 1 up to 2600, and every size stays within
    // kG4FuzzMaxSide.
    ok &= write_raster_seed(folder, "white", TestRaster(16, 8));
    ok &= write_raster_seed(folder, "black", filled_raster(100, 10, true));
    ok &= write_raster_seed(folder, "noise", noise_raster(61, 20, 1, 50));
    ok &= write_raster_seed(folder, "checkerboard", checkerboard_raster(33, 9));
    ok &= write_raster_seed(folder, "narrow", runs_raster(1, 50, 2, 3));
    ok &= write_raster_seed(folder, "short_runs", runs_raster(640, 40, 3, 8));
    ok &= write_raster_seed(folder, "long_runs", runs_raster(2600, 5, 4, 2600));
    ok &= write_raster_seed(folder, "signature", signature_like_raster(400, 150, 5));
    ok &= write_raster_seed(folder, "page", page_like_raster(300, 200, 6));
    // Two hand-built bit strings instead of encoder output, with their raster sizes given
    // directly.
    ok &= write_seed(folder, "end_of_block_only", pack_bit_string("000000000001 000000000001"), 20, 5);
    ok &= write_seed(folder, "cut_short", pack_bit_string("001 0111 11 1"), 16, 4);
    if (!ok) std::fprintf(stderr, "cannot write seeds to %s\n", argv[1]);
    // Any failed write prints a message and gives exit code 1.
    return ok ? 0 : 1;
}
