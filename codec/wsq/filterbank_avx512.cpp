// Filter-bank kernels for processors with 512-bit vectors (built with -mavx512f -mfma).
#define WSQ_KERNEL_NAMESPACE kernels_avx512
#include "filterbank_kernels.inc"
