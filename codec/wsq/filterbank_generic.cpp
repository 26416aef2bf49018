// Filter-bank kernels for any processor: std::fma is then a library call, exact but slower.
#define WSQ_KERNEL_NAMESPACE kernels_generic
#include "filterbank_kernels.inc"
