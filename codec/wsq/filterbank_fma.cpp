// Filter-bank kernels for processors with fused multiply-add (built with -mfma).
#define WSQ_KERNEL_NAMESPACE kernels_fma
#include "filterbank_kernels.inc"
