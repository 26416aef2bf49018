// Group 4 decompressor: coded stream -> bilevel raster, one line at a time against the line above.
#include "grp4.h"
#include "grp4_codes.h"
#include "grp4_state.h"
#include "grp4_trees.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace grp4 {
namespace {

// Mode values as the line decoder dispatches on them: vertical offsets -3..3, then these.
constexpr int kModePass = 4;
constexpr int kModeHorizontal = 5;
constexpr int kModeEofb = 6;

// The steps of decoding a line are small functions; they all inline into the line loop, which runs
// on a local copy of the state: pixel stores through unsigned char pointers could otherwise alias the
// shared state and force it back to memory after every run.
#define HOT [[gnu::always_inline]] inline

// Internal result of a line: the end-of-block code was read (not an error).
constexpr int kEofbRead = 1;

// The 18 bits that must follow the first six 0 bits of an end-of-block code.
constexpr const char* kEofbRest = eofb_code + 6;

// ---- Bit reader ----

void grp4deco_prepare_to_read_bits(DecompState& s) {
    if (!s.decomp_read_init_flag) return;
    s.next_byte = 0;
    s.window = 0;
    s.window_bits = 0;
    s.decomp_read_init_flag = false;
}

// Tops the window up to at least 57 bits, or with every byte that is left.  Bits past the end of the
// data read as 0; bits below the valid ones are either 0 or the data's own next bits.
HOT void refill(DecompState& s) {
    if (s.window_bits > 56) return;
    if (s.next_byte + 8 <= s.inbytes) {
        uint64_t chunk = 0;
        std::memcpy(&chunk, s.indata + s.next_byte, 8);
        s.window |= __builtin_bswap64(chunk) >> s.window_bits;
        const int whole_bytes = (63 - s.window_bits) >> 3;
        s.next_byte += static_cast<size_t>(whole_bytes);
        s.window_bits += whole_bytes * 8;
        return;
    }
    while (s.window_bits <= 56 && s.next_byte < s.inbytes) {
        s.window |= static_cast<uint64_t>(s.indata[s.next_byte++]) << (56 - s.window_bits);
        s.window_bits += 8;
    }
}

// The next count bits (1..32) without taking them.
HOT unsigned peek_bits(const DecompState& s, int count) {
    return static_cast<unsigned>(s.window >> (64 - count));
}

// Takes count bits; false (and nothing taken) when the data has fewer left.
HOT bool take_bits(DecompState& s, int count) {
    if (count > s.window_bits) return false;
    s.window <<= count;
    s.window_bits -= count;
    return true;
}

// The next bit (0 or 1), or -1 once the coded data is used up.
HOT int grp4deco_read_bit(DecompState& s) {
    if (s.window_bits == 0) refill(s);
    if (s.window_bits == 0) return -1;
    const int bit = static_cast<int>(s.window >> 63);
    take_bits(s, 1);
    return bit;
}

// ---- Run writer ----

void grp4deco_prepare_to_write_bits_d(DecompState& s) {
    if (!s.decomp_write_init_flag) return;
    s.row = s.outdata;
    s.decomp_write_init_flag = false;
}

HOT void write_masked(unsigned char* byte, unsigned mask, int colour) {
    if (colour != 0)
        *byte = static_cast<unsigned char>(*byte | mask);
    else
        *byte = static_cast<unsigned char>(*byte & ~mask);
}

// Writes n pixels of the colour from pixel x of the current row: the partial bytes at both ends
// through masks, the whole bytes between them at once.  The caller has checked that x + n stays
// within the row.
HOT void grp4deco_write_bits_d(DecompState& s, int x, int n, int colour) {
    if (n <= 0) return;
    const int last_pixel = x + n - 1;
    unsigned char* first = s.row + (x >> 3);
    unsigned char* last = s.row + (last_pixel >> 3);
    const unsigned head = 0xFFu >> (x & 7);
    const unsigned tail = (0xFF00u >> ((last_pixel & 7) + 1)) & 0xFFu;
    if (first == last) {
        write_masked(first, head & tail, colour);
        return;
    }
    write_masked(first, head, colour);
    if (last - first > 1)
        std::memset(first + 1, colour != 0 ? 0xFF : 0x00, static_cast<size_t>(last - first - 1));
    write_masked(last, tail, colour);
}

// Sets pixels [start, end) of a row of row_bytes bytes whose bits there are all 0.  A run that ends
// within 64 bits of its first byte is one big-endian word, when that word lies inside the row.
HOT void set_black_run(unsigned char* row, int row_bytes, int start, int end) {
    const int first_byte = start >> 3;
    const int span = end - (start & ~7); // bits from the first byte's start to the run's end
    if (span <= 64 && first_byte + 8 <= row_bytes) {
        uint64_t word = 0;
        std::memcpy(&word, row + first_byte, 8);
        const uint64_t mask = (~uint64_t{0} >> (start & 7)) & ~(span == 64 ? 0 : ~uint64_t{0} >> span);
        word |= __builtin_bswap64(mask);
        std::memcpy(row + first_byte, &word, 8);
        return;
    }
    const int last_pixel = end - 1;
    unsigned char* first = row + first_byte;
    unsigned char* last = row + (last_pixel >> 3);
    const unsigned head = 0xFFu >> (start & 7);
    const unsigned tail = (0xFF00u >> ((last_pixel & 7) + 1)) & 0xFFu;
    if (first == last) {
        *first = static_cast<unsigned char>(*first | (head & tail));
        return;
    }
    *first = static_cast<unsigned char>(*first | head);
    if (last - first > 1) std::memset(first + 1, 0xFF, static_cast<size_t>(last - first - 1));
    *last = static_cast<unsigned char>(*last | tail);
}

// Writes a complete line from its changes: the row is cleared (fill bits beyond the width too, so a
// decoded raster does not depend on what the buffer held), then every black run is set.  Odd entries
// start black runs, even entries end them; a line that ends black ends at the width.
HOT void render_row(DecompState& s) {
    unsigned char* row = s.row;
    const int row_bytes = s.row_bytes;
    std::memset(row, 0, static_cast<size_t>(row_bytes));
    const int32_t* coding = s.coding;
    const int last = s.coding_last;
    for (int i = 1; i <= last; i += 2) {
        const int start = coding[i];
        const int end = i < last ? coding[i + 1] : s.width;
        if (end > start) set_black_run(row, row_bytes, start, end);
    }
}

// Writes the pixels [0, a0) of a line that stopped part way (end-of-block code or a broken code);
// the rest of the row keeps what the buffer held.  A change not recorded for lack of room lies at a0.
void render_partial_row(DecompState& s) {
    int x = 0;
    int colour = 0;
    for (int i = 1; i <= s.coding_last; ++i) {
        const int change = s.coding[i];
        grp4deco_write_bits_d(s, x, change - x, colour);
        x = change;
        colour ^= 1;
    }
    grp4deco_write_bits_d(s, x, s.a0 - x, colour);
}

// ---- Codes ----

// Reads the rest of an end-of-block code after its first six 0 bits.  A wrong bit is reported once;
// the remaining bits of the pattern are read over either way and the image ends there.
HOT int read_rest_of_eofb(DecompState& s) {
    for (int i = 0; kEofbRest[i] != '\0'; ++i) {
        const int bit = grp4deco_read_bit(s);
        if (bit < 0) return s.eofb_broken ? GRP4_OK : GRP4_ERR_TRUNCATED;
        if (bit != kEofbRest[i] - '0' && !s.eofb_broken) {
            s.eofb_broken = true;
            print_fatal_error_report();
        }
    }
    return GRP4_OK;
}

struct ModeStep {
    int8_t mode;
    uint8_t length;
};

// Mode codes by their first seven bits: 1, 01x, 001, 0001, 00001x, 000001x; six 0 bits begin the
// end-of-block code.
constexpr std::array<ModeStep, 128> make_mode_steps() {
    std::array<ModeStep, 128> steps{};
    for (int bits = 0; bits < 128; ++bits) {
        int zeros = 0;
        while (zeros < 7 && ((bits >> (6 - zeros)) & 1) == 0)
            ++zeros;
        const int after = zeros < 6 ? (bits >> (5 - zeros)) & 1 : 0; // the bit after the first 1
        if (zeros >= 6)
            steps[bits] = {kModeEofb, 6};
        else if (zeros == 0)
            steps[bits] = {0, 1};
        else if (zeros == 2)
            steps[bits] = {kModeHorizontal, 3};
        else if (zeros == 3)
            steps[bits] = {kModePass, 4};
        else {
            const int offset = zeros == 1 ? 1 : zeros == 4 ? 2 : 3;
            steps[bits] = {static_cast<int8_t>(after == 1 ? offset : -offset),
                           static_cast<uint8_t>(zeros + 2)};
        }
    }
    return steps;
}

constexpr std::array<ModeStep, 128> kModeSteps = make_mode_steps();
static_assert(kModeSteps[0x40].mode == 0 && kModeSteps[0x30].mode == 1 && kModeSteps[0x20].mode == -1);
static_assert(kModeSteps[0x10].mode == kModeHorizontal && kModeSteps[0x08].mode == kModePass);
static_assert(kModeSteps[0x03].mode == 3 && kModeSteps[0x02].mode == -3 &&
              kModeSteps[0x01].mode == kModeEofb);

// Reads one mode code into mode (vertical offset -3..3, kModePass, kModeHorizontal or kModeEofb).
HOT int grp4deco_get_mode(DecompState& s, int& mode) {
    refill(s);
    const ModeStep step = kModeSteps[peek_bits(s, 7)];
    if (!take_bits(s, step.length)) return GRP4_ERR_TRUNCATED;
    mode = step.mode;
    return mode == kModeEofb ? read_rest_of_eofb(s) : GRP4_OK;
}

// Reads one run-length code of the colour: its first nine bits through a table, the rest of a
// longer code by walking on through the code tree.
HOT int grp4deco_find_run_length_code(DecompState& s, int colour, int& run) {
    refill(s);
    const FirstStep step =
        (colour == 0 ? white_first_steps : black_first_steps)[peek_bits(s, kFirstStepBits)];
    // A step longer than the data left means the data ends inside the code.
    if (!take_bits(s, step.length)) return GRP4_ERR_TRUNCATED;
    if (step.kind == FirstStep::Leaf) {
        run = step.value;
        return GRP4_OK;
    }
    if (step.kind == FirstStep::NoNode) return GRP4_ERR_BAD_RUN_CODE;
    const CodeTree& tree = colour == 0 ? grp4deco_white_tree : grp4deco_black_tree;
    const TreeNode* node = &tree[static_cast<size_t>(step.value)];
    while (node->value == -1) {
        const int bit = grp4deco_read_bit(s);
        if (bit < 0) return GRP4_ERR_TRUNCATED;
        const int child = node->child[bit];
        if (child < 0) return GRP4_ERR_BAD_RUN_CODE;
        node = &tree[static_cast<size_t>(child)];
    }
    run = node->value;
    return GRP4_OK;
}

// ---- Changing elements ----

HOT int append_change(DecompState& s) {
    if (s.coding_last >= max_changes(s.width)) return GRP4_ERR_TOO_MANY_CHANGES;
    s.coding[++s.coding_last] = s.a0;
    return GRP4_OK;
}

HOT void grp4deco_set_up_first_and_last_changing_elements_d(DecompState& s) {
    s.coding[0] = -1;
    for (int i = 1; i <= 3; ++i)
        s.coding[s.coding_last + i] = s.width;
}

HOT void grp4deco_swap_the_reference_and_coding_lines(DecompState& s) {
    int32_t* previous = s.reference;
    s.reference = s.coding;
    s.coding = previous;
}

HOT void grp4deco_prepare_to_decompress_next_line(DecompState& s) {
    grp4deco_set_up_first_and_last_changing_elements_d(s);
    s.reference_end = s.coding_last + 3;
    grp4deco_swap_the_reference_and_coding_lines(s);
    s.coding_last = 0;
}

void grp4deco_set_up_first_line_d(DecompState& s) {
    const size_t size = static_cast<size_t>(changing_array_size(s.width));
    s.reference_storage.assign(size, 0);
    s.coding_storage.assign(size, 0);
    s.reference = s.reference_storage.data();
    s.coding = s.coding_storage.data();
    // The line above the first one is all white.
    s.reference[0] = -1;
    s.reference[1] = s.reference[2] = s.reference[3] = s.width;
    s.reference_end = 3;
    s.coding[0] = -1;
    s.coding_last = 0;
}

// ---- Modes ----

// Moves a0 on to the new position a1.  The pixels up to it take the current colour; they are
// written when the line is rendered from its changes.
HOT int advance_to(DecompState& s, int a1) {
    // a0 <= a1 <= width in one comparison (a0 never passes the width).
    if (static_cast<unsigned>(a1 - s.a0) > static_cast<unsigned>(s.width - s.a0)) return GRP4_ERR_BAD_RUN;
    s.a0 = a1;
    return GRP4_OK;
}

HOT int grp4deco_pass_mode_d(DecompState& s) {
    const int b2 = s.b1 + 1;
    if (b2 > s.reference_end) return GRP4_ERR_BAD_RUN;
    if (const int status = advance_to(s, s.reference[b2]); status != GRP4_OK) return status;
    s.b1 += 2;
    return GRP4_OK;
}

HOT int grp4deco_vertical_mode_d(DecompState& s, int offset) {
    if (const int status = advance_to(s, s.reference[s.b1] + offset); status != GRP4_OK) return status;
    s.colour ^= 1;
    if (const int status = append_change(s); status != GRP4_OK) return status;
    move_b1_after_vertical(s.reference, s.width, s.a0, &s.b1, offset);
    return GRP4_OK;
}

// One run of the current colour: make-up codes add up until a terminating code (0..63) ends it.
HOT int read_run(DecompState& s, int& run) {
    run = 0;
    for (;;) {
        int code = 0;
        if (const int status = grp4deco_find_run_length_code(s, s.colour, code); status != GRP4_OK)
            return status;
        run += code;
        if (run > s.width - s.a0) return GRP4_ERR_BAD_RUN;
        if (code <= 63) return GRP4_OK;
    }
}

HOT int grp4deco_horizontal_mode_d(DecompState& s) {
    for (int i = 0; i < 2; ++i) {
        int run = 0;
        if (const int status = read_run(s, run); status != GRP4_OK) return status;
        if (const int status = advance_to(s, s.a0 + run); status != GRP4_OK) return status;
        s.colour ^= 1;
        if (const int status = append_change(s); status != GRP4_OK) return status;
    }
    while (s.reference[s.b1] <= s.a0 && s.reference[s.b1] < s.width)
        s.b1 += 2;
    return GRP4_OK;
}

// ---- Lines ----

HOT int carry_out_mode(DecompState& s, int mode) {
    if (mode == kModePass) return grp4deco_pass_mode_d(s);
    if (mode == kModeHorizontal) return grp4deco_horizontal_mode_d(s);
    return grp4deco_vertical_mode_d(s, mode);
}

// Decodes one line; returns GRP4_OK when it is complete, kEofbRead, or a negative status.
HOT int grp4deco_decompress_line(DecompState& s) {
    s.colour = 0;
    s.a0 = 0;
    s.b1 = 1;
    while (s.a0 < s.width) {
        int mode = 0;
        if (const int status = grp4deco_get_mode(s, mode); status != GRP4_OK) return status;
        if (mode == kModeEofb) return kEofbRead;
        if (const int status = carry_out_mode(s, mode); status != GRP4_OK) return status;
    }
    render_row(s);
    return GRP4_OK;
}

// After the last line only the end-of-block code may follow.  A stream that simply ends there is
// accepted: every pixel of the raster has been decoded.
HOT int expect_end_of_block(DecompState& s) {
    int mode = 0;
    const int status = grp4deco_get_mode(s, mode);
    if (status == GRP4_ERR_TRUNCATED) return GRP4_OK;
    if (mode != kModeEofb) return GRP4_ERR_TOO_MANY_LINES;
    return s.eofb_broken ? GRP4_ERR_BAD_EOFB : GRP4_OK;
}

int grp4deco_prepare_to_decompress(DecompState& s) {
    if (s.outdata == nullptr) {
        print_to_stdout("\nNo memory allocated for decompressed data!\n");
        return GRP4_ERR_NULL_OUTPUT;
    }
    s.row_bytes = grp4_row_bytes(s.width);
    grp4deco_set_up_first_line_d(s);
    grp4deco_prepare_to_read_bits(s);
    grp4deco_prepare_to_write_bits_d(s);
    return GRP4_OK;
}

HOT int decode_each_line(DecompState& s) {
    for (;;) {
        if (s.line == s.height) return expect_end_of_block(s);
        s.row = s.outdata + static_cast<size_t>(s.line) * static_cast<size_t>(s.row_bytes);
        const int status = grp4deco_decompress_line(s);
        if (status != GRP4_OK) render_partial_row(s);
        if (status == kEofbRead) return s.eofb_broken ? GRP4_ERR_BAD_EOFB : GRP4_OK;
        if (status != GRP4_OK) return status;
        ++s.line;
        grp4deco_prepare_to_decompress_next_line(s);
    }
}

int decode_lines(DecompState& shared) {
    DecompState local = std::move(shared); // the arrays move along, their pointers stay valid
    const int status = decode_each_line(local);
    shared = std::move(local);
    return status;
}

int grp4deco_control_decompression(DecompState& s) {
    int status = grp4deco_prepare_to_decompress(s);
    if (status == GRP4_OK) status = decode_lines(s);
    release(s.reference_storage);
    release(s.coding_storage);
    s.reference = s.coding = nullptr;
    return status;
}

bool grp4deco_read_compressed_file_into_memory(const DecompState& s) {
    if (s.indata != nullptr) return true;
    print_to_stdout("\nNo memory allocated for input data!\n");
    return false;
}

} // namespace
} // namespace grp4

int grp4deco_grp4decomp(const unsigned char* indata, int inbytes, int width, int height,
                        unsigned char* outdata, int* outbytes) {
    using namespace grp4;
    DecompState& s = codec_state().decomp;
    s = DecompState{};
    s.indata = indata;
    s.inbytes = inbytes > 0 ? static_cast<size_t>(inbytes) : 0;
    s.width = width;
    s.height = height;
    s.outdata = outdata;
    s.decomp_read_init_flag = true;
    s.decomp_write_init_flag = true;

    if (!grp4deco_read_compressed_file_into_memory(s)) return GRP4_ERR_NULL_INPUT;
    if (!size_in_range(width, height) || inbytes < 0 || outbytes == nullptr) {
        print_error_line("grp4deco_grp4decomp", GRP4_ERR_ARGUMENT, -1, height);
        return GRP4_ERR_ARGUMENT;
    }
    *outbytes = grp4_raster_bytes(width, height);

    int status = GRP4_OK;
    try {
        status = grp4deco_control_decompression(s);
    } catch (const std::bad_alloc&) {
        release(s.reference_storage);
        release(s.coding_storage);
        status = GRP4_ERR_NO_MEMORY;
    }
    // The null-output and broken end-of-block texts have been written where they were found.
    if (status != GRP4_OK && status != GRP4_ERR_NULL_OUTPUT && status != GRP4_ERR_BAD_EOFB)
        print_error_line("grp4deco_grp4decomp", status, s.line, height);
    return status;
}
