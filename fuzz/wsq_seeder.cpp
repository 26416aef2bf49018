// Seeds for the WSQ decoder fuzzer: small files from our own encoder (ridges, a ramp, a flat
// picture, with and without a user comment) so fuzzing starts from valid structure.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "wsq.h"

namespace {

std::vector<unsigned char> picture(int w, int h, int kind) {
    std::vector<unsigned char> img(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            double v = 128;
            if (kind == 0)
                v = 128 + 100 * std::sin(std::hypot(x - w / 2.0, y - h / 2.0) / 2.5);
            else if (kind == 1)
                v = x * 255.0 / (w - 1);
            img[static_cast<size_t>(y) * w + x] = static_cast<unsigned char>(std::fmax(0, std::fmin(255, v)));
        }
    return img;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 2;
    }
    std::filesystem::create_directories(argv[1]);
    struct Seed {
        int w, h, kind;
        float rate;
        const char* comment;
    };
    const Seed seeds[] = {{64, 48, 0, 0.75f, nullptr}, {40, 90, 0, 2.25f, "station 4"}, {50, 50, 1, 0.75f, ""},
                          {33, 33, 2, 0.75f, nullptr}, {100, 30, 0, 1.5f, "NIST_COM 2\nFING_POS 07"}};
    int n = 0;
    for (const Seed& s : seeds) {
        const std::vector<unsigned char> img = picture(s.w, s.h, s.kind);
        unsigned char* out = nullptr;
        int len = 0;
        if (wsq_encode_mem(&out, &len, s.rate, img.data(), s.w, s.h, 8, 500, s.comment) != 0)
            return 1;
        const std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++) + ".wsq";
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr || std::fwrite(out, 1, static_cast<size_t>(len), f) != static_cast<size_t>(len))
            return 1;
        std::fclose(f);
        std::free(out);
    }
    return 0;
}
