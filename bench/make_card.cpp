// Writes the benchmark card as DIR/card.pgm (binary grey) and DIR/card.wsq (0.75 bits per pixel),
// the inputs of bench/card_vs_openjpeg.sh.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "card.h"
#include "wsq.h"

namespace {
// Writes the optional header and then the data; fclose runs even after a failed write, and its
// result is folded in so an error on closing also fails.
bool write_all(const std::string& path, const void* data, size_t size, const std::string& header = {}) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size() &&
              std::fwrite(data, 1, size, f) == size;
    ok = std::fclose(f) == 0 && ok;
    return ok;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_card DIR\n");
        // Exit code 2 for wrong usage, 1 for a failed write or encoding.
        return 2;
    }
    const std::string dir = argv[1];
    const bench::GreyPicture card = bench::fingerprint_card();
    // Binary PGM header: magic, width and height, then maximum grey 255.
    const std::string header = "P5\n" + std::to_string(card.w) + " " + std::to_string(card.h) + "\n255\n";
    if (!write_all(dir + "/card.pgm", card.pixels.data(), card.pixels.size(), header)) {
        std::fprintf(stderr, "make_card: cannot write %s/card.pgm\n", dir.c_str());
        return 1;
    }
    unsigned char* wsq = nullptr;
    int len = 0;
    // The encoder allocates the output it returns through wsq, freed with std::free below; a
    // failure exits with 1 and no message.
    if (wsq_encode_mem(&wsq, &len, 0.75f, card.pixels.data(), card.w, card.h, 8, 500, nullptr) != 0) return 1;
    const bool ok = write_all(dir + "/card.wsq", wsq, static_cast<size_t>(len));
    std::free(wsq);
    if (!ok) {
        std::fprintf(stderr, "make_card: cannot write %s/card.wsq\n", dir.c_str());
        return 1;
    }
    // E.g. a 2000 x 2000 card coded into 375000 bytes gives 3000000 / 4000000 = 0.750.
    std::printf("%s: %d x %d, %.3f bits per pixel\n", dir.c_str(), card.w, card.h,
                len * 8.0 / (card.w * card.h));
    return 0;
}
