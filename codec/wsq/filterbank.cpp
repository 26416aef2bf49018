// The two-channel wavelet filter bank: decomposition of the normalized image into its 64
// subbands with the fixed analysis pair, and reconstruction with the pair read from the file.
#include <cstddef>
#include <cstdlib>

#include "filterbank_kernels.h"
#include "wsq_internal.h"

namespace wsq {

// The analysis filters, given by their bit patterns so they are exactly the same single-precision
// values on every platform.
namespace {
constexpr float from_bits(uint32_t bits) {
    return __builtin_bit_cast(float, bits);
}
} // namespace

const float kAnalysisLowpass[9] = {from_bits(0x3D1AF203), from_bits(0xBCC35FF4), from_bits(0xBDE28F0C),
                                   from_bits(0x3EC13AF2), from_bits(0x3F5A4A76), from_bits(0x3EC13AF2),
                                   from_bits(0xBDE28F0C), from_bits(0xBCC35FF4), from_bits(0x3D1AF203)};
const float kAnalysisHighpass[7] = {from_bits(0x3D842CF6), from_bits(0xBD26A9F2), from_bits(0xBED61031),
                                    from_bits(0x3F49DA31), from_bits(0xBED61031), from_bits(0xBD26A9F2),
                                    from_bits(0x3D842CF6)};

namespace {
bool has_fma() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool fma = __builtin_cpu_supports("fma") && __builtin_cpu_supports("avx");
    return fma;
#else
    return false;
#endif
}
} // namespace

void get_lets(float* newdata, const float* olddata, int len1, int len2, int pitch, int stride,
              const float* hi, int hsz, const float* lo, int lsz, int inv) {
    if (has_fma())
        kernels_fma::get_lets(newdata, olddata, len1, len2, pitch, stride, hi, hsz, lo, lsz, inv);
    else
        kernels_generic::get_lets(newdata, olddata, len1, len2, pitch, stride, hi, hsz, lo, lsz, inv);
}

void join_lets(float* newdata, const float* olddata, int len1, int len2, int pitch, int stride,
               const float* hi, int hsz, const float* lo, int lsz, int inv) {
    if (has_fma())
        kernels_fma::join_lets(newdata, olddata, len1, len2, pitch, stride, hi, hsz, lo, lsz, inv);
    else
        kernels_generic::join_lets(newdata, olddata, len1, len2, pitch, stride, hi, hsz, lo, lsz, inv);
}

int wsq_decompose(float* fdata, int width, int height, const wavelet_node* w_tree, int w_treelen,
                  const float* hifilt, int hisz, const float* lofilt, int losz) {
    const size_t num_pix = static_cast<size_t>(width) * static_cast<size_t>(height);
    auto* fdata1 = static_cast<float*>(std::malloc(num_pix * sizeof(float) + 1));
    if (fdata1 == nullptr) {
        report_no_memory("ERROR : wsq_decompose : malloc : fdata1");
        return -94;
    }
    for (int node = 0; node < w_treelen; node++) {
        const wavelet_node& n = w_tree[node];
        const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(n.y) * width + n.x;
        get_lets(fdata1 + offset, fdata + offset, n.dy, n.dx, width, 1, hifilt, hisz, lofilt, losz, n.ir);
        get_lets(fdata + offset, fdata1 + offset, n.dx, n.dy, 1, width, hifilt, hisz, lofilt, losz, n.ic);
    }
    std::free(fdata1);
    return 0;
}

int wsq_reconstruct(float* fdata, int width, int height, const wavelet_node* w_tree, int w_treelen,
                    const transform_table* dtt) {
    if (dtt->lodef == 0 || dtt->lofilt == nullptr) {
        report("ERROR: wsq_reconstruct : Lopass filter coefficients not defined");
        return -95;
    }
    if (dtt->hidef == 0 || dtt->hifilt == nullptr) {
        report("ERROR: wsq_reconstruct : Hipass filter coefficients not defined");
        return -96;
    }
    // The synthesis formula needs odd, centred filters; even-length tables never come from a WSQ
    // encoder we know of and are refused rather than guessed at.
    if (dtt->losize % 2 == 0 || dtt->hisize % 2 == 0) {
        report("ERROR: wsq_reconstruct : unsupported filter lengths %d and %d", dtt->losize, dtt->hisize);
        return -98;
    }
    const size_t num_pix = static_cast<size_t>(width) * static_cast<size_t>(height);
    auto* fdata1 = static_cast<float*>(std::malloc(num_pix * sizeof(float) + 1));
    if (fdata1 == nullptr) {
        report_no_memory("ERROR : wsq_reconstruct : malloc : fdata1");
        return -97;
    }
    for (int node = w_treelen - 1; node >= 0; node--) {
        const wavelet_node& n = w_tree[node];
        const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(n.y) * width + n.x;
        join_lets(fdata1 + offset, fdata + offset, n.dx, n.dy, 1, width, dtt->hifilt, dtt->hisize,
                  dtt->lofilt, dtt->losize, n.ic);
        join_lets(fdata + offset, fdata1 + offset, n.dy, n.dx, width, 1, dtt->hifilt, dtt->hisize,
                  dtt->lofilt, dtt->losize, n.ir);
    }
    std::free(fdata1);
    return 0;
}

} // namespace wsq
