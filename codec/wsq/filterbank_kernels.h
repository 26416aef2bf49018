// The two builds of the filter-bank kernels (see filterbank_kernels.inc); filterbank.cpp picks one
// at run time.
#pragma once

namespace wsq {
namespace kernels_fma {
void get_lets(float*, const float*, int, int, int, int, const float*, int, const float*, int, int);
void join_lets(float*, const float*, int, int, int, int, const float*, int, const float*, int, int);
} // namespace kernels_fma
namespace kernels_generic {
void get_lets(float*, const float*, int, int, int, int, const float*, int, const float*, int, int);
void join_lets(float*, const float*, int, int, int, int, const float*, int, const float*, int, int);
} // namespace kernels_generic
} // namespace wsq
