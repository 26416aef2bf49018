// Seeds for the grey map fuzzer: a few small well-formed and nearly well-formed headers.
#include <cstdio>
#include <filesystem>
#include <string>

// Writes the six seeds as seed0 to seed5 in the folder. It returns 1 only when a file cannot be
// opened.
int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::filesystem::create_directories(argv[1]);
    // The seeds are exact 3 x 2 and 2 x 2 maps with pixel bytes, a comment and maxval 15, a header
    // without pixels, a text map, a header without a valid magic or maxval, and a negative width.
    const std::string seeds[] = {std::string("P5\n3 2\n255\n") + std::string(6, '\x80'),
                                 std::string("P5 # c\n2 2 15\n") + std::string(4, '\x07'),
                                 "P5\n640  480\n255\n",
                                 "P2\n1 1\n255\n1\n",
                                 std::string("any\n 3 +2\nmax\n") + std::string(7, '\x41'),
                                 "P5\n-4 4\n255\n"};
    int n = 0;
    for (const std::string& s : seeds) {
        FILE* f = std::fopen((std::string(argv[1]) + "/seed" + std::to_string(n++)).c_str(), "wb");
        if (f == nullptr) return 1;
        std::fwrite(s.data(), 1, s.size(), f);
        std::fclose(f);
    }
    return 0;
}
