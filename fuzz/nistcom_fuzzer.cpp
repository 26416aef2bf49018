// Fuzzes the NISTCOM text parser and the search for the block in a file.  The first input byte
// picks the mode; the rest is the text or the file:
//   0: text -> list -> text -> list must give the same entries and the same text again;
//   1: the rest is a file, searched for its NISTCOM block;
//   2: the rest is the caller's comment of an encode; the block written must be found again
//      with the resolution it was given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "wsq_internal.h"

namespace {

bool same_entries(const wsq::feature_list* a, const wsq::feature_list* b) {
    if (a->num != b->num) return false;
    for (int i = 0; i < a->num; i++) {
        if (std::strcmp(a->names[i], b->names[i]) != 0) return false;
        const char* va = a->values[i];
        const char* vb = b->values[i];
        if ((va == nullptr) != (vb == nullptr) || (va != nullptr && std::strcmp(va, vb) != 0)) return false;
    }
    return true;
}

void text_round_trip(const std::string& text) {
    wsq::feature_list* first = nullptr;
    if (wsq::string2fet(&first, text.c_str()) != 0) return;
    char* written = nullptr;
    if (wsq::fet2string(&written, first) != 0) std::abort();
    wsq::feature_list* second = nullptr;
    if (wsq::string2fet(&second, written) != 0 || !same_entries(first, second)) std::abort();
    char* rewritten = nullptr;
    if (wsq::fet2string(&rewritten, second) != 0 || std::strcmp(written, rewritten) != 0) std::abort();
    if (first->num > 0) {
        char* value = nullptr;
        if (wsq::extractfet_ret(&value, first->names[0], first) != 0) std::abort();
        std::free(value);
    }
    std::free(rewritten);
    std::free(written);
    wsq::freefet(second);
    wsq::freefet(first);
}

void search_file(const uint8_t* data, size_t size) {
    wsq::feature_list* nistcom = nullptr;
    if (wsq::getc_nistcom_wsq(&nistcom, data, static_cast<int>(size)) != 0 || nistcom == nullptr) return;
    char* text = nullptr;
    if (wsq::fet2string(&text, nistcom) == 0) std::free(text);
    wsq::freefet(nistcom);
}

void encode_and_find(const std::string& comment) {
    constexpr int kPpi = 1000;
    std::vector<unsigned char> file(2 + 2 * 65540 + 5);
    int len = 0;
    file[len++] = 0xFF;
    file[len++] = 0xA0;
    if (wsq::putc_nistcom_wsq(comment.c_str(), 545, 622, 8, kPpi, 1, 0.75f, file.data(),
                              static_cast<int>(file.size()) - 5, &len) != 0)
        return;
    const unsigned char sob[5] = {0xFF, 0xA3, 0x00, 0x03, 0x00};
    std::memcpy(file.data() + len, sob, sizeof sob);
    len += 5;
    int ppi = 0;
    if (getc_ppi_wsq(&ppi, file.data(), len) != 0 || ppi != kPpi) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 1 << 20) return 0;
    const uint8_t mode = data[0] % 3;
    data++;
    size--;
    if (mode == 1) {
        search_file(data, size);
        return 0;
    }
    // Text stops at the first zero byte, as it would in a C string.
    const std::string text(reinterpret_cast<const char*>(data),
                           strnlen(reinterpret_cast<const char*>(data), size));
    if (mode == 0)
        text_round_trip(text);
    else
        encode_and_find(text);
    return 0;
}
