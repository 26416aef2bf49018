// Pictures and small helpers shared by the WSQ codec tests.
#pragma once

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "wsq_internal.h"

namespace wsqtest {

using Bytes = std::vector<unsigned char>;

// Concentric ridges with a slow warp and a little noise: close enough to a fingerprint for the
// quantizer design to behave as it does on real scans.
inline Bytes ridge_picture(int w, int h, unsigned seed = 1) {
    Bytes img(static_cast<size_t>(w) * h);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-8, 8);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const double dx = x - w / 2.0, dy = y - h / 2.0;
            const double r = std::sqrt(dx * dx + dy * dy);
            const double v = 128 + 90 * std::sin(r / 3.2 + 0.4 * std::sin(x / 37.0)) + noise(rng);
            img[static_cast<size_t>(y) * w + x] = static_cast<unsigned char>(std::fmax(0, std::fmin(255, v)));
        }
    return img;
}

inline Bytes ramp_picture(int w, int h) {
    Bytes img(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            img[static_cast<size_t>(y) * w + x] = static_cast<unsigned char>((x * 255) / (w - 1));
    return img;
}

inline Bytes flat_picture(int w, int h, unsigned char value) {
    return Bytes(static_cast<size_t>(w) * h, value);
}

inline double psnr(const Bytes& a, const unsigned char* b) {
    double se = 0;
    for (size_t i = 0; i < a.size(); i++) {
        const double d = static_cast<double>(a[i]) - b[i];
        se += d * d;
    }
    if (se == 0) return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / se);
}

// A buffer owned by the codec's malloc.
struct CBuffer {
    unsigned char* data = nullptr;
    int length = 0;
    CBuffer() = default;
    CBuffer(const CBuffer&) = delete;
    CBuffer& operator=(const CBuffer&) = delete;
    ~CBuffer() { std::free(data); }
    Bytes bytes() const { return Bytes(data, data + length); }
};

inline int encode(const Bytes& img, int w, int h, float rate, CBuffer* out, int ppi = 500,
                  const char* comment = nullptr) {
    return wsq_encode_mem(&out->data, &out->length, rate, img.data(), w, h, 8, ppi, comment);
}

struct Decoded {
    int status = 0;
    unsigned char* data = nullptr;
    int w = 0, h = 0, depth = 0, ppi = 0, lossy = 0, encoder = 0, software = 0;
    Decoded() = default;
    Decoded(const Decoded&) = delete;
    Decoded& operator=(const Decoded&) = delete;
    ~Decoded() { std::free(data); }
};

inline void decode(const Bytes& file, Decoded* d) {
    d->status = wsq_decode_mem(&d->data, &d->w, &d->h, &d->depth, &d->ppi, &d->lossy, &d->encoder,
                               &d->software, file.data(), static_cast<int>(file.size()));
}

struct Segment {
    unsigned short marker;
    size_t offset; // of the marker's first byte
};

// The marker segments of a file in order, stepping over the coded data that follows SOB.
inline std::vector<Segment> segments(const Bytes& f) {
    std::vector<Segment> out;
    size_t i = 0;
    while (i + 1 < f.size()) {
        const unsigned short m = static_cast<unsigned short>((f[i] << 8) | f[i + 1]);
        out.push_back({m, i});
        i += 2;
        if (m == wsq::SOI_WSQ || m == wsq::EOI_WSQ || i + 1 >= f.size()) continue;
        i += static_cast<size_t>((f[i] << 8) | f[i + 1]);
        if (m == wsq::SOB_WSQ) // coded bytes run up to the next real marker
            while (i + 1 < f.size() && !(f[i] == 0xFF && f[i + 1] != 0x00))
                i += (f[i] == 0xFF) ? 2 : 1;
    }
    return out;
}

inline std::vector<unsigned short> marker_sequence(const Bytes& f) {
    std::vector<unsigned short> m;
    for (const Segment& s : segments(f))
        m.push_back(s.marker);
    return m;
}

inline long find_segment(const Bytes& f, unsigned short marker, int occurrence = 0) {
    for (const Segment& s : segments(f))
        if (s.marker == marker && occurrence-- == 0) return static_cast<long>(s.offset);
    return -1;
}

} // namespace wsqtest
