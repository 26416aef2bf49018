// Writes the seed corpus of the NISTCOM fuzzer: a few comment texts and small files made with the
// codec's own writers.  Each seed starts with the mode byte the fuzzer reads.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "wsq_internal.h"

namespace {

using Bytes = std::vector<unsigned char>;

void write_seed(const std::filesystem::path& dir, const std::string& name, unsigned char mode,
                const Bytes& body) {
    std::ofstream out(dir / name, std::ios::binary);
    out.put(static_cast<char>(mode));
    out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
}

Bytes text_bytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// SOI, the comment segments the encoder writes for the given comment, an empty DHT, then SOB.
Bytes small_file(const char* comment) {
    Bytes file(1024);
    int len = 0;
    file[len++] = 0xFF;
    file[len++] = 0xA0;
    wsq::putc_nistcom_wsq(comment, 545, 622, 8, 500, 1, 0.75f, file.data(), 900, &len);
    const unsigned char empty_dht[16] = {};
    wsq::putc_huffman_table(wsq::DHT_WSQ, 0, empty_dht, nullptr, file.data(), 1000, &len);
    const unsigned char sob[5] = {0xFF, 0xA3, 0x00, 0x03, 0x00};
    for (unsigned char b : sob)
        file[len++] = b;
    file.resize(static_cast<size_t>(len));
    return file;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    const std::string texts[] = {
        "NIST_COM 9\nPIX_WIDTH 545\nPIX_HEIGHT 622\nPIX_DEPTH 8\nPPI 500\nLOSSY 1\nCOLORSPACE GRAY\n"
        "COMPRESSION WSQ\nWSQ_BITRATE 0.750000",
        "NIST_COM 2\nFING_POS 07",
        "A 1\n\n  B  x y \n",
        "A \nB 2",
        "A\nB 2",
        "scanned at station 4",
    };
    int n = 0;
    for (const std::string& text : texts) {
        write_seed(dir, "text" + std::to_string(n), 0, text_bytes(text));
        write_seed(dir, "encode" + std::to_string(n), 2, text_bytes(text));
        n++;
    }
    write_seed(dir, "file_plain", 1, small_file(nullptr));
    write_seed(dir, "file_user_comment", 1, small_file("scanned at station 4"));
    write_seed(dir, "file_merged", 1, small_file("NIST_COM 2\nFING_POS 07"));
    return 0;
}
