// The two builds of the filter-bank kernels (see filterbank_kernels.inc); filterbank.cpp picks one
// at run time.
#pragma once

#include <cstdint>

namespace wsq {

// An in-place pass over lines begin .. end - 1 (rows, or columns) of a rectangle at base whose
// rows are pitch floats apart; len is the line length.  scratch holds filterbank_scratch_floats();
// column passes copy strips of strip columns (filterbank_strip_columns()), row passes ignore it.
using InPlacePass = void (*)(float* base, int pitch, int begin, int end, int len, const float* hi, int hsz,
                             const float* lo, int lsz, int inv, float* scratch, int strip);

#define WSQ_DECLARE_KERNELS                                                                                  \
    void get_lets(float*, const float*, int, int, int, int, const float*, int, const float*, int, int);      \
    void join_lets(float*, const float*, int, int, int, int, const float*, int, const float*, int, int);     \
    void analyse_rows(float*, int, int, int, int, const float*, int, const float*, int, int, float*, int);   \
    void analyse_columns(float*, int, int, int, int, const float*, int, const float*, int, int, float*,      \
                         int);                                                                               \
    void synthesise_rows(float*, int, int, int, int, const float*, int, const float*, int, int, float*,      \
                         int);                                                                               \
    void synthesise_columns(float*, int, int, int, int, const float*, int, const float*, int, int, float*,   \
                            int);                                                                            \
    int bytes_block(unsigned char*, const float*, int, float, float, int*);                                  \
    void quantize_rows(float*, int, int, int, float, float, std::uint64_t*);                                 \
    float max_magnitude_rect(const float*, int, int, int, float);                                            \
    void floats_of_bytes(float*, const unsigned char*, int, const float*);                                   \
    void clear_rect(float*, int, int, int);

namespace kernels_avx512 {
WSQ_DECLARE_KERNELS
} // namespace kernels_avx512
namespace kernels_fma {
WSQ_DECLARE_KERNELS
} // namespace kernels_fma
namespace kernels_generic {
WSQ_DECLARE_KERNELS
} // namespace kernels_generic
#undef WSQ_DECLARE_KERNELS

// Column passes copy strips of this many columns: wide strips visit each row of the plane seldom
// (and a narrow one pays the set-up of every output row for few samples), narrow ones keep the
// copies of all threads' strips within 1.25 bytes a pixel of the plane (a multiple of 16 from 32
// to 128 columns).
inline int filterbank_strip_columns(int width, int threads = 1) {
    const int share = width * 5 / (16 * threads) / 16 * 16;
    return share < 32 ? 32 : share > 128 ? 128 : share;
}

// Scratch floats an in-place pass needs for a plane of this size (lines of up to width samples
// along rows and height along columns, filters of up to 255 taps), with strips as above.
inline long long filterbank_scratch_floats(int width, int height, int threads = 1) {
    const long long columns = static_cast<long long>(filterbank_strip_columns(width, threads)) * height + 256;
    const long long rows = 4LL * width + 1024;
    return columns > rows ? columns : rows;
}

} // namespace wsq
