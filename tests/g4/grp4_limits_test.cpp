// Broken streams, bad arguments and full output buffers: every one ends in a status, never out of bounds.
#include "g4_test_raster.h"
#include "grp4.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// One hand-written case: the bits of a stream, the raster size it is decoded at, and the one
// status the decoder must return for it.
struct BrokenStream {
    const char* name;
    std::string bits;
    int width;
    int height;
    int status;
};

// Test lists show the case name rather than the bytes of the case.
void PrintTo(const BrokenStream& value, std::ostream* out) {
    *out << value.name;
}

// Grouped by the status they end in; every case decodes at 16 x 2, so a row is 2 bytes and the
// raster 4.
const BrokenStream kBrokenStreams[] = {
    // Data that ends before the image does.
    {"EmptyStream", "", 16, 2, GRP4_ERR_TRUNCATED},
    {"EndsAfterFirstLine", "1", 16, 2, GRP4_ERR_TRUNCATED},
    {"EndsInsideARunCode", "001 0000", 16, 2, GRP4_ERR_TRUNCATED},
    {"EndsInsideTheEndOfBlock", "1 000000000001 0000", 16, 2, GRP4_ERR_TRUNCATED},
    // Codes that cannot stand where they stand.
    {"RunCodeOfEightZeros", "001 00000000 1111", 16, 2, GRP4_ERR_BAD_RUN_CODE},
    {"BlackRunCodeOfEightZeros", "001 0111 00000000 1111", 16, 2, GRP4_ERR_BAD_RUN_CODE},
    {"ExtensionCodeInsteadOfEndOfBlock", "0000001111 0000000000", 16, 2, GRP4_ERR_BAD_EOFB},
    {"EndOfBlockWithoutItsLastOne", "000000000001 000000000000", 16, 2, GRP4_ERR_BAD_EOFB},
    {"EndOfBlockWithAStrayOne", "000000000001 000100000001", 16, 2, GRP4_ERR_BAD_EOFB},
    // Runs that leave the line.
    {"WhiteRunPastTheWidth", "001 0001000", 16, 2, GRP4_ERR_BAD_RUN},               // white 20
    {"MakeUpRunPastTheWidth", "001" + repeat("11011", 4), 16, 2, GRP4_ERR_BAD_RUN}, // white 64 ...
    {"VerticalPastTheWidth", "0000011", 16, 2, GRP4_ERR_BAD_RUN},                   // b1 + 3 = 19
    // Line 1 has changes at 4, 8, 10, 12; line 2 codes white 7, black 1 (a0 = 8, b1 = 10), then
    // a1 = b1 - 3 = 7 would move backwards.
    {"VerticalMovesBackwards", "001 1011 011 001 0111 11 1   001 1111 010 0000010", 16, 2, GRP4_ERR_BAD_RUN},
    // Zero-length runs pile up changes without moving along the line.
    {"TooManyChanges", repeat("001 00110101 0000110111", 19), 16, 2, GRP4_ERR_TOO_MANY_CHANGES},
    // More lines than the raster has.
    {"ThirdLineOfTwo", "111" + kEofb, 16, 2, GRP4_ERR_TOO_MANY_LINES},
};

class Grp4BrokenStream : public testing::TestWithParam<BrokenStream> {};

// The stream gets one extra zero byte beyond the length passed, and the raster one extra zero byte
// beyond its size; neither may be touched, whatever the status.
TEST_P(Grp4BrokenStream, EndsWithItsStatusInsideTheBuffers) {
    const BrokenStream& broken = GetParam();
    std::vector<unsigned char> stream = pack_bit_string(broken.bits);
    stream.push_back(0); // a byte that must never be read: it lies beyond inbytes
    const int raster_bytes = grp4_raster_bytes(broken.width, broken.height);
    // The decoder learns the raster size only from width and height, so the byte after it is a
    // guard.
    std::vector<unsigned char> raster(static_cast<size_t>(raster_bytes) + 1, 0);
    int length = -1;
    EXPECT_EQ(grp4deco_grp4decomp(stream.data(), static_cast<int>(stream.size()) - 1, broken.width,
                                  broken.height, raster.data(), &length),
              broken.status);
    // The reported length is the raster size even when decoding fails: 16 x 2 gives 4 here.
    EXPECT_EQ(length, raster_bytes);
    EXPECT_EQ(raster.back(), 0) << "wrote past the raster";
}

INSTANTIATE_TEST_SUITE_P(Streams, Grp4BrokenStream, testing::ValuesIn(kBrokenStreams),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

// Cuts a valid stream at every length from 0 up to one byte short and checks the status each cut
// ends in.
TEST(Grp4Decoding, EveryCutOfAValidStreamEndsCleanly) {
    const TestRaster raster = runs_raster(77, 30, 5, 40);
    const std::vector<unsigned char> stream = grp4_encode(raster);
    for (size_t cut = 0; cut < stream.size(); ++cut) {
        // A fresh buffer of exactly the cut length, so a read past it is caught by the sanitizer build.
        std::vector<unsigned char> part(stream.begin(), stream.begin() + static_cast<long>(cut));
        // For cut 0 the vector is empty and its data() may be null, which would test the
        // null-input check instead; reserving forces a real buffer.
        part.reserve(1);
        TestRaster decoded(raster.width, raster.height);
        int length = 0;
        // With a 50-byte stream, cuts 0 to 46 must report truncation, while cuts 47 to 49 fall
        // inside the 24-bit end-of-block code and may also pass.
        const int status = grp4deco_grp4decomp(part.data(), static_cast<int>(cut), raster.width,
                                               raster.height, decoded.bits.data(), &length);
        // Only the last bytes (inside the end-of-block code) may be missing without harm.
        if (cut + 3 < stream.size())
            EXPECT_EQ(status, GRP4_ERR_TRUNCATED) << "cut at " << cut;
        else
            EXPECT_TRUE(status == GRP4_OK || status == GRP4_ERR_TRUNCATED) << "cut at " << cut;
    }
}

// Each call breaks one argument and keeps the others valid, so each status is traced to its own
// check.
TEST(Grp4Decoding, RejectsBadArguments) {
    const std::vector<unsigned char> stream = pack_bit_string("1" + kEofb);
    std::vector<unsigned char> raster(16);
    int length = 0;
    const unsigned char* data = stream.data();
    const int size = static_cast<int>(stream.size());
    EXPECT_EQ(grp4deco_grp4decomp(nullptr, size, 16, 1, raster.data(), &length), GRP4_ERR_NULL_INPUT);
    EXPECT_EQ(grp4deco_grp4decomp(data, size, 16, 1, nullptr, &length), GRP4_ERR_NULL_OUTPUT);
    EXPECT_EQ(grp4deco_grp4decomp(data, size, 16, 1, raster.data(), nullptr), GRP4_ERR_ARGUMENT);
    EXPECT_EQ(grp4deco_grp4decomp(data, -1, 16, 1, raster.data(), &length), GRP4_ERR_ARGUMENT);
    EXPECT_EQ(grp4deco_grp4decomp(data, size, 0, 1, raster.data(), &length), GRP4_ERR_ARGUMENT);
    EXPECT_EQ(grp4deco_grp4decomp(data, size, 16, -2, raster.data(), &length), GRP4_ERR_ARGUMENT);
    // 1 << 20 pixels is 2^17 bytes a row, times 2^20 rows gives 2^37 bytes, which no int size can
    // hold.
    EXPECT_EQ(grp4deco_grp4decomp(data, size, 1 << 20, 1 << 20, raster.data(), &length), GRP4_ERR_ARGUMENT);
}

TEST(Grp4Coding, RejectsBadArguments) {
    const TestRaster raster(16, 2);
    std::vector<unsigned char> out(64);
    int length = -1;
    const unsigned char* data = raster.bits.data();
    EXPECT_EQ(grp4comp_grp4comp(nullptr, 4, 16, 2, out.data(), 64, &length), GRP4_ERR_NULL_INPUT);
    // Length starts at -1, so this shows a refused call sets it to 0.
    EXPECT_EQ(length, 0);
    EXPECT_EQ(grp4comp_grp4comp(data, 4, 16, 2, nullptr, 64, &length), GRP4_ERR_NULL_OUTPUT);
    // 16 x 2 needs 2 bytes a row, 4 in all; 3 is one short.
    EXPECT_EQ(grp4comp_grp4comp(data, 3, 16, 2, out.data(), 64, &length),
              GRP4_ERR_ARGUMENT); // raster too small
    EXPECT_EQ(grp4comp_grp4comp(data, 4, 16, 0, out.data(), 64, &length), GRP4_ERR_ARGUMENT);
    EXPECT_EQ(grp4comp_grp4comp(data, 4, 16, 2, out.data(), 64, nullptr), GRP4_ERR_ARGUMENT);
}

// Capacities from none up to the exact stream size: anything short of it must fail with length 0,
// and the exact size must succeed.
TEST(Grp4Coding, StopsAtTheEndOfTheOutputBuffer) {
    const TestRaster raster = noise_raster(50, 20, 4, 50);
    const std::vector<unsigned char> full = grp4_encode(raster);
    for (const size_t capacity : {size_t{0}, size_t{1}, full.size() / 2, full.size() - 1, full.size()}) {
        // The 0xEE bytes after the capacity must come back unchanged, showing the compressor
        // writes nothing past the size it is given.
        std::vector<unsigned char> out(capacity + 8, 0xEE); // 8 guard bytes behind the capacity
        int length = -1;
        const int status = grp4comp_grp4comp(raster.bits.data(), static_cast<int>(raster.bits.size()), 50, 20,
                                             out.data(), static_cast<int>(capacity), &length);
        EXPECT_EQ(status, capacity == full.size() ? GRP4_OK : GRP4_ERR_OUTPUT_FULL)
            << "capacity " << capacity;
        EXPECT_EQ(length, capacity == full.size() ? static_cast<int>(full.size()) : 0);
        EXPECT_EQ(std::vector<unsigned char>(out.end() - 8, out.end()), std::vector<unsigned char>(8, 0xEE));
    }
}

// The capacity grp4comp_max_output_bytes promises holds the worst rasters there are.
TEST(Grp4Coding, WorstCaseCapacityHoldsPathologicalRasters) {
    // Rasters with the most colour changes a line, plus all black, where codes are longest
    // compared with the pixels they cover.
    const std::function<TestRaster(int)> makers[] = {
        [](int width) { return checkerboard_raster(width, 40); },
        [](int width) { return stripes_raster(width, 40); },
        [](int width) { return noise_raster(width, 40, 1, 50); },
        [](int width) { return runs_raster(width, 40, 2, 2); },
        [](int width) { return filled_raster(width, 40, true); },
    };
    for (const auto& make : makers) {
        // Very narrow widths are included, where the fixed cost of each line weighs most against
        // the raster size.
        for (const int width : {1, 2, 3, 4, 5, 8, 31, 200}) {
            const TestRaster raster = make(width);
            const std::vector<unsigned char> stream = grp4_encode(raster);
            // An empty result counts as failure for that maker and width.
            EXPECT_FALSE(stream.empty()) << "width " << width;
        }
    }
}

// A fixed raster size for some things, but a plainly out-of-range one is refused by every size helper.
TEST(Grp4Sizes, RowsArePaddedToWholeBytes) {
    // Row bytes round the width up to whole bytes: 9 pixels take 2.
    EXPECT_EQ(grp4_row_bytes(1), 1);
    EXPECT_EQ(grp4_row_bytes(8), 1);
    EXPECT_EQ(grp4_row_bytes(9), 2);
    // 10 pixels make 2 bytes a row, times 3 rows gives 6.
    EXPECT_EQ(grp4_raster_bytes(10, 3), 6);
    // A zero width is refused with -1 rather than a size of 0.
    EXPECT_EQ(grp4_raster_bytes(0, 3), -1);
    // The worst-case output bound is refused with -1 for a raster this large.
    EXPECT_EQ(grp4comp_max_output_bytes(100000, 100000), -1);
}

} // namespace

// ---- Diagnostics ----

void collect(const char* text, void* context) {
    // Appends each text to the string given as context, so everything one call reports arrives
    // joined in order.
    static_cast<std::string*>(context)->append(text);
}

// SetUp points the sink at this test's string, and TearDown removes it so no later call writes
// into a destroyed object.
class Grp4Diagnostics : public testing::Test {
  protected:
    void SetUp() override { grp4_set_diagnostic_sink(collect, &texts); }
    void TearDown() override { grp4_set_diagnostic_sink(nullptr, nullptr); }
    std::string texts;
};

TEST_F(Grp4Diagnostics, NamePointersAndBrokenStreamsInTheirOwnWords) {
    std::vector<unsigned char> raster(4);
    int length = 0;
    const std::vector<unsigned char> broken_end = pack_bit_string("0000001111 0000000000");
    const std::vector<unsigned char> short_stream = pack_bit_string("1");

    // Each call hits one error, and texts is cleared after each check so only that call's words
    // are compared.
    grp4deco_grp4decomp(nullptr, 0, 16, 2, raster.data(), &length);
    EXPECT_EQ(texts, "\nNo memory allocated for input data!\n");
    texts.clear();
    grp4deco_grp4decomp(short_stream.data(), 1, 16, 2, nullptr, &length);
    EXPECT_EQ(texts, "\nNo memory allocated for decompressed data!\n");
    texts.clear();
    // A null output buffer given to the compressor yields both sentences, with no newline after
    // the second.
    grp4comp_grp4comp(raster.data(), 4, 16, 2, nullptr, 64, &length);
    EXPECT_EQ(texts, "\nMemory allocation error for compressed output data.\n"
                     "This will kill the program and create a core file");
    texts.clear();
    // A bad end-of-block code yields only the second sentence, with no explaining line.
    grp4deco_grp4decomp(broken_end.data(), static_cast<int>(broken_end.size()), 16, 2, raster.data(),
                        &length);
    EXPECT_EQ(texts, "This will kill the program and create a core file");
    texts.clear();
    grp4deco_grp4decomp(short_stream.data(), 1, 16, 2, raster.data(), &length);
    EXPECT_EQ(texts, "ERROR : grp4deco_grp4decomp : coded data ends before the image does (line 2 of 2)\n");
}
