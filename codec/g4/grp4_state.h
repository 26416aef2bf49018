// The codec's working state: one struct per direction, both held in one thread_local instance and
// re-armed by each entry point.  Internal to the codec.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace grp4 {

// Changing-element arrays hold, from index 1, the positions where the colour changes; index 0 is -1
// and a finished line is closed by three entries equal to the width.  Room for width + 21 changes.
inline int changing_array_size(int width) {
    return width + 25;
}
inline int max_changes(int width) {
    return width + 21;
}

// After a vertical code of the given offset, moves b1 to the first change on the reference line
// right of a0 whose colour is the current one.  Coder and decoder make exactly the same moves; the
// closing entries equal to the width stop every search.
[[gnu::always_inline]] inline void move_b1_after_vertical(const int32_t* reference, int width, int a0,
                                                          int* b1, int offset) {
    if (offset == 0 || offset == -1) {
        if (reference[*b1] != width) ++*b1;
    } else if (offset == 1 || offset == 2) {
        ++*b1;
        if (reference[*b1] <= a0 && reference[*b1] != width) *b1 += 2;
    } else if (offset == 3) {
        ++*b1;
        while (reference[*b1] <= a0 && reference[*b1] != width)
            *b1 += 2;
    } else if (reference[*b1 - 1] > a0) {
        --*b1;
    } else if (reference[*b1] != width) {
        ++*b1;
    }
}

struct DecompState {
    // Coded data, read through a window of up to 64 bits: the next bit to read is the window's most
    // significant bit, window_bits of them are valid, and next_byte is the first byte not yet in it.
    const unsigned char* indata = nullptr;
    size_t inbytes = 0;
    size_t next_byte = 0;
    uint64_t window = 0;
    int window_bits = 0;

    // Raster.
    unsigned char* outdata = nullptr;
    int width = 0;
    int height = 0;
    int row_bytes = 0;
    int line = 0;                 // lines completed so far
    unsigned char* row = nullptr; // start of the row being decoded

    // Changing elements of the line above (reference) and the line being decoded (coding).
    std::vector<int32_t> reference_storage;
    std::vector<int32_t> coding_storage;
    int32_t* reference = nullptr;
    int32_t* coding = nullptr;
    int reference_end = 0; // index of the reference line's last closing entry
    int coding_last = 0;   // index of the last entry written to the coding line

    int colour = 0; // 0 white, 1 black
    int a0 = 0;
    int b1 = 1;
    bool eofb_broken = false;

    bool decomp_read_init_flag = false;
    bool decomp_write_init_flag = false;
};

struct CompState {
    // Raster.
    const unsigned char* indata = nullptr;
    int width = 0;
    int height = 0;
    int row_bytes = 0;

    // Coded stream: bits collect in an accumulator and leave it a byte at a time.
    unsigned char* outdata = nullptr;
    size_t outcapacity = 0;
    size_t out_position = 0;
    uint64_t pending_bits = 0;
    int pending_count = 0;
    bool output_full = false;

    std::vector<int32_t> reference_storage;
    std::vector<int32_t> coding_storage;
    int32_t* reference = nullptr;
    int32_t* coding = nullptr;

    // Per-line scan state.
    unsigned colour_mask = 0; // 0x00 or 0xFF: colour of the last pixel of the previous byte
    int first_pixel = 0;      // pixel position of the first pixel of the current byte
    int coding_last = 0;

    int a0 = -1;
    int colour = 0;
    int a1 = 1;
    int a2 = 2;
    int b1 = 1;
    int b2 = 2;

    bool comp_write_init_flag = false;
};

struct CodecState {
    DecompState decomp;
    CompState comp;
    void (*sink)(const char* text, void* context) = nullptr;
    void* sink_context = nullptr;
};

// This thread's codec state.
CodecState& codec_state();

// Frees a changing-element array's storage (not just its contents).
inline void release(std::vector<int32_t>& storage) {
    std::vector<int32_t>().swap(storage);
}

// True when width x height is a raster the codec accepts.
bool size_in_range(int width, int height);

// Diagnostics.  Texts given as they are printed; the fatal-error report has no line end.
void print_to_stdout(const char* text);
void print_fatal_error_report();
void print_error_line(const char* routine, int status, int line, int height);

} // namespace grp4
