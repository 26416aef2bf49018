// Counts heap use of the whole process so a benchmark can report the peak working memory of a call.
#pragma once

#include <cstddef>

namespace bench {
void reset_peak();          // the peak restarts from the bytes in use now
std::size_t bytes_in_use(); // live heap bytes
std::size_t peak_bytes();   // highest bytes_in_use() since reset_peak()
} // namespace bench
