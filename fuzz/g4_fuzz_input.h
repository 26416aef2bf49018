// How a Group 4 fuzz input is read: its last four bytes choose the raster size (two little-endian
// 16-bit numbers, each taken modulo kG4FuzzMaxSide, plus 1); the bytes before them are the stream.
// Shared by the fuzz target, its seeder and the test that replays kept crashers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr int kG4FuzzMaxSide = 4096;

struct G4FuzzInput {
    const uint8_t* stream = nullptr;
    int stream_bytes = 0;
    int width = 0;
    int height = 0;
};

inline bool split_g4_fuzz_input(const uint8_t* data, size_t size, G4FuzzInput& input) {
    if (size < 4 || size > (1u << 30)) return false;
    const uint8_t* tail = data + size - 4;
    input.stream = data;
    input.stream_bytes = static_cast<int>(size - 4);
    input.width = 1 + (tail[0] | tail[1] << 8) % kG4FuzzMaxSide;
    input.height = 1 + (tail[2] | tail[3] << 8) % kG4FuzzMaxSide;
    return true;
}

// The tail that selects width x height (both 1..kG4FuzzMaxSide).
inline void append_g4_fuzz_size(std::vector<uint8_t>& input, int width, int height) {
    const int w = width - 1;
    const int h = height - 1;
    input.push_back(static_cast<uint8_t>(w & 0xFF));
    input.push_back(static_cast<uint8_t>(w >> 8));
    input.push_back(static_cast<uint8_t>(h & 0xFF));
    input.push_back(static_cast<uint8_t>(h >> 8));
}
