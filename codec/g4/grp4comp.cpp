// Group 4 compressor: bilevel raster -> coded stream, each line coded against the line above.
#include "grp4.h"
#include "grp4_codes.h"
#include "grp4_state.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace grp4 {
namespace {

// ---- Code tables as (value, length), converted from the bit strings at compile time ----

struct Code {
    // The code's bits sit right-aligned in value, first bit highest, and length counts them. The
    // bit writer shifts by length and then ORs value in.
    uint32_t value;
    int length;
};

constexpr Code to_code(const char* bits) {
    return {code_value(bits), code_length(bits)};
}

template <size_t N> constexpr std::array<Code, N> to_codes(const char* const (&bits)[N]) {
    std::array<Code, N> codes{};
    for (size_t i = 0; i < N; ++i)
        codes[i] = to_code(bits[i]);
    return codes;
}

// Indexed by colour, 0 white and 1 black, the same values CompState::colour holds.
constexpr std::array<Code, 64> kTerminating[2] = {to_codes(white_terminating_code),
                                                  to_codes(black_terminating_code)};
constexpr std::array<Code, 40> kMakeUp[2] = {to_codes(white_make_up_code), to_codes(black_make_up_code)};
// Indexed by offset + 3, so vertical offsets -3..3 map to entries 0..6.
constexpr std::array<Code, 7> kVertical = to_codes(vertical_code);
constexpr Code kLargestColorless = to_code(largest_colorless_code);
constexpr Code kPass = to_code(pass_code);
constexpr Code kHorizontal = to_code(horizontal_code);
constexpr Code kEofb = to_code(eofb_code);

// ---- Changing-element lookup table ----

// Row b lists the positions 0..7 (0 = leftmost pixel) where a pixel of byte b differs from the one
// before it, the pixel before position 0 taken as white; closed by -1.
using ChangeRow = std::array<int8_t, 9>;

constexpr std::array<ChangeRow, 256> make_change_table() {
    std::array<ChangeRow, 256> rows{};
    for (int byte = 0; byte < 256; ++byte) {
        int count = 0;
        int previous = 0;
        for (int position = 0; position < 8; ++position) {
            const int pixel = (byte >> (7 - position)) & 1;
            if (pixel != previous) rows[byte][count++] = static_cast<int8_t>(position);
            previous = pixel;
        }
        for (; count < 9; ++count)
            rows[byte][count] = -1;
    }
    return rows;
}

constexpr std::array<ChangeRow, 256> table = make_change_table();
static_assert(table[0x00][0] == -1 && table[0x01][0] == 7 && table[0x01][1] == -1);
static_assert(table[0x80][0] == 0 && table[0x80][1] == 1 && table[0xFF][0] == 0 && table[0xFF][1] == -1);
static_assert(table[0x55][0] == 1 && table[0x55][6] == 7 && table[0x55][7] == -1);

// ---- Bit writer ----

void grp4comp_prepare_to_write_bits_c(CompState& s) {
    // Resets only when the entry point has armed the flag, and then disarms it. A second call
    // within one conversion therefore does not discard bytes already written.
    if (!s.comp_write_init_flag) return;
    s.out_position = 0;
    s.pending_bits = 0;
    s.pending_count = 0;
    s.output_full = false;
    s.comp_write_init_flag = false;
}

void emit_byte(CompState& s, unsigned char byte) {
    // When the buffer is full, the byte is dropped and the flag raised instead of writing past the
    // capacity. Coding carries on, and output_full is tested after each line and at the end.
    if (s.out_position == s.outcapacity) {
        s.output_full = true;
        return;
    }
    s.outdata[s.out_position++] = byte;
}

inline void grp4comp_write_bits_c(CompState& s, Code code) {
    // Fewer than 8 bits stay pending after each call, so the shift keeps them within 64 bits; bits
    // already sent stay above them and the byte cast cuts them off. For example, 3 pending bits
    // plus a 7-bit code make 10: the top 8 leave and 2 remain.
    s.pending_bits = (s.pending_bits << code.length) | code.value;
    s.pending_count += code.length;
    while (s.pending_count >= 8) {
        s.pending_count -= 8;
        emit_byte(s, static_cast<unsigned char>(s.pending_bits >> s.pending_count));
    }
}

// Completes the last byte with 0 bits; returns the stream length in bytes.
size_t grp4comp_flush_buffer(CompState& s) {
    if (s.pending_count > 0) {
        emit_byte(s, static_cast<unsigned char>(s.pending_bits << (8 - s.pending_count)));
        s.pending_count = 0;
    }
    return s.out_position;
}

// Runs longer than 2560 start with as many 2560 codes as they need.
void grp4comp_write_run_length(CompState& s, int run, int colour) {
    // Example: a run of 3000 gives one 2560 code, then 440 = 384 + 56, so make-up entry 440 / 64 -
    // 1 = 5 and terminating entry 56. The terminating code is always written, so a run of 64 ends
    // with the code for 0.
    for (int i = run / kLargestColorlessRun; i > 0; --i)
        grp4comp_write_bits_c(s, kLargestColorless);
    const int rest = run % kLargestColorlessRun;
    if (rest >= 64) grp4comp_write_bits_c(s, kMakeUp[colour][rest / 64 - 1]);
    grp4comp_write_bits_c(s, kTerminating[colour][rest % 64]);
}

// ---- Changing elements of one line ----

void grp4comp_process_char(CompState& s, unsigned char byte) {
    const unsigned next_mask = (byte & 1) != 0 ? 0xFF : 0x00;
    // XOR with the mask flips the byte when the previous byte ended black, so the table's
    // white-before rule holds across byte boundaries. next_mask comes from the unflipped last bit.
    // Example: after a black end, 0xFF becomes 0x00 and adds no change.
    const ChangeRow& changes = table[byte ^ s.colour_mask];
    for (const int8_t* p = changes.data(); *p >= 0; ++p)
        s.coding[++s.coding_last] = s.first_pixel + *p;
    s.first_pixel += 8;
    s.colour_mask = next_mask;
}

// Every pixel of the row is scanned; changes that only the fill bits of the last byte make are dropped.
void grp4comp_make_array_of_changing_elements(CompState& s, const unsigned char* row) {
    for (int i = 0; i < s.row_bytes; ++i)
        grp4comp_process_char(s, row[i]);
    // The scan writes up to row_bytes * 8 entries, at most width + 7. With width 13, a change made
    // by fill bits at 13 to 15 is removed here.
    while (s.coding_last > 0 && s.coding[s.coding_last] >= s.width)
        --s.coding_last;
}

void grp4comp_set_up_first_and_last_changing_elements_c(CompState& s) {
    // The three closing entries equal to the width let the mode searches stop without running off
    // the line.
    s.coding[0] = -1;
    for (int i = 1; i <= 3; ++i)
        s.coding[s.coding_last + i] = s.width;
}

void clear_scan_state(CompState& s) {
    s.colour_mask = 0;
    s.first_pixel = 0;
    s.coding_last = 0;
}

void grp4comp_set_up_first_line_c(CompState& s) {
    const size_t size = static_cast<size_t>(changing_array_size(s.width));
    s.reference_storage.assign(size, 0);
    s.coding_storage.assign(size, 0);
    s.reference = s.reference_storage.data();
    s.coding = s.coding_storage.data();
    // The line above the first one is all white.
    s.reference[0] = -1;
    s.reference[1] = s.reference[2] = s.reference[3] = s.width;
    s.coding[0] = -1;
    clear_scan_state(s);
}

void grp4comp_prepare_to_compress_next_line(CompState& s) {
    // Swapping the pointers turns the finished line into the next reference without copying.
    // clear_scan_state makes each row start against white.
    int32_t* previous = s.reference;
    s.reference = s.coding;
    s.coding = previous;
    clear_scan_state(s);
}

// ---- Modes ----

// First change on the reference line right of a0 whose colour differs from the colour at a0.
void grp4comp_initialize_b1(CompState& s) {
    int i = 1;
    // Odd indexes are changes from white to black and even ones are changes back to white.
    // Skipping indexes whose parity equals the colour leaves only changes to the opposite colour,
    // so at line start, with colour 0, the first candidate is index 1. The width ends the loop.
    while (s.reference[i] < s.width && (s.reference[i] <= s.a0 || (i & 1) == s.colour))
        ++i;
    s.b1 = i;
}

void grp4comp_pass_mode_c(CompState& s) {
    // a0 moves to the position of b2 without a colour change, and b1 moves two entries on to the
    // next change of the same kind.
    grp4comp_write_bits_c(s, kPass);
    s.a0 = s.reference[s.b2];
    s.b1 += 2;
}

void grp4comp_vertical_mode_c(CompState& s) {
    // compress_line comes here only when the offset lies within -3..3, so the table index stays in
    // 0..6.
    const int offset = s.coding[s.a1] - s.reference[s.b1];
    s.a0 = s.coding[s.a1];
    s.colour ^= 1;
    ++s.a1;
    grp4comp_write_bits_c(s, kVertical[static_cast<size_t>(offset + 3)]);
    move_b1_after_vertical(s.reference, s.width, s.a0, &s.b1, offset);
}

void grp4comp_horizontal_mode_c(CompState& s) {
    s.a2 = s.a1 + 1;
    grp4comp_write_bits_c(s, kHorizontal);
    // At line start a0 is -1, and the first run counts from pixel 0. For example, a1 = 5 and a2 =
    // 12 give 5 white pixels, then 7 black.
    const int first_run = s.a0 == -1 ? s.coding[s.a1] : s.coding[s.a1] - s.a0;
    grp4comp_write_run_length(s, first_run, s.colour);
    grp4comp_write_run_length(s, s.coding[s.a2] - s.coding[s.a1], s.colour ^ 1);
    s.a0 = s.coding[s.a2];
    s.a1 = s.a2 + 1;
    // b1 advances by pairs, which keeps its colour, until it lies right of the new a0 or reaches
    // the width.
    while (s.reference[s.b1] <= s.a0 && s.reference[s.b1] < s.width)
        s.b1 += 2;
}

void grp4comp_compress_line(CompState& s) {
    s.a0 = -1;
    s.colour = 0;
    s.a1 = 1;
    grp4comp_initialize_b1(s);
    // The line ends once a0 reaches the width through the closing entries. Pass mode is chosen
    // when b2 lies left of a1; otherwise vertical mode when a1 is within 3 of b1; otherwise
    // horizontal mode.
    while (s.a0 < s.width) {
        s.b2 = s.b1 + 1;
        if (s.reference[s.b2] < s.coding[s.a1])
            grp4comp_pass_mode_c(s);
        else if (std::abs(s.coding[s.a1] - s.reference[s.b1]) <= 3)
            grp4comp_vertical_mode_c(s);
        else
            grp4comp_horizontal_mode_c(s);
    }
}

// ---- Image ----

int grp4comp_compress_image(CompState& s) {
    for (int line = 0; line < s.height; ++line) {
        const unsigned char* row = s.indata + static_cast<size_t>(line) * static_cast<size_t>(s.row_bytes);
        grp4comp_make_array_of_changing_elements(s, row);
        grp4comp_set_up_first_and_last_changing_elements_c(s);
        grp4comp_compress_line(s);
        // Checking after each line stops the coding of a raster whose stream can no longer fit.
        if (s.output_full) return GRP4_ERR_OUTPUT_FULL;
        grp4comp_prepare_to_compress_next_line(s);
    }
    // The end-of-block code follows the last line, and then the last byte is completed. A byte
    // dropped at this point still yields GRP4_ERR_OUTPUT_FULL.
    grp4comp_write_bits_c(s, kEofb);
    grp4comp_flush_buffer(s);
    return s.output_full ? GRP4_ERR_OUTPUT_FULL : GRP4_OK;
}

int grp4comp_prepare_to_compress(CompState& s) {
    // This status prints its own texts, so the entry point skips print_error_line for it.
    if (s.outdata == nullptr) {
        print_to_stdout("\nMemory allocation error for compressed output data.\n");
        print_fatal_error_report();
        return GRP4_ERR_NULL_OUTPUT;
    }
    s.row_bytes = grp4_row_bytes(s.width);
    grp4comp_set_up_first_line_c(s);
    grp4comp_prepare_to_write_bits_c(s);
    return GRP4_OK;
}

int grp4comp_control_compression(CompState& s) {
    int status = grp4comp_prepare_to_compress(s);
    if (status == GRP4_OK) status = grp4comp_compress_image(s);
    // The arrays are freed on both outcomes, so no working storage stays allocated on the thread
    // between calls.
    release(s.reference_storage);
    release(s.coding_storage);
    s.reference = s.coding = nullptr;
    return status;
}

bool grp4comp_read_uncompressed_file_into_memory(const CompState& s) {
    if (s.indata != nullptr) return true;
    print_to_stdout("\nNo memory allocated for input data!\n");
    print_fatal_error_report();
    return false;
}

} // namespace
} // namespace grp4

int grp4comp_grp4comp(const unsigned char* indata, int inbytes, int width, int height, unsigned char* outdata,
                      int outcapacity, int* outbytes) {
    using namespace grp4;
    CompState& s = codec_state().comp;
    // Every field restarts from its default, so nothing from an earlier conversion on this thread
    // carries over.
    s = CompState{};
    s.indata = indata;
    s.width = width;
    s.height = height;
    s.outdata = outdata;
    // A zero or negative capacity becomes 0, so any stream then ends in GRP4_ERR_OUTPUT_FULL.
    s.outcapacity = outcapacity > 0 ? static_cast<size_t>(outcapacity) : 0;
    s.comp_write_init_flag = true;
    // Cleared before any check, so *outbytes reads 0 after every failure.
    if (outbytes != nullptr) *outbytes = 0;

    if (!grp4comp_read_uncompressed_file_into_memory(s)) return GRP4_ERR_NULL_INPUT;
    // A null raster is reported before the size checks. Because of short-circuiting,
    // grp4_raster_bytes runs only after the size check has passed, so it never returns -1 here.
    if (!size_in_range(width, height) || outbytes == nullptr || inbytes < grp4_raster_bytes(width, height)) {
        print_error_line("grp4comp_grp4comp", GRP4_ERR_ARGUMENT, -1, height);
        return GRP4_ERR_ARGUMENT;
    }

    int status = GRP4_OK;
    try {
        status = grp4comp_control_compression(s);
    } catch (const std::bad_alloc&) {
        release(s.reference_storage);
        release(s.coding_storage);
        status = GRP4_ERR_NO_MEMORY;
    }
    if (status == GRP4_OK)
        *outbytes = static_cast<int>(s.out_position);
    else if (status != GRP4_ERR_NULL_OUTPUT)
        print_error_line("grp4comp_grp4comp", status, -1, height);
    return status;
}
