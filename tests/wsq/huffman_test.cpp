// Huffman tables: DHT segment reading, canonical codes and decoding arrays, and the encoder's way
// from frequencies to limited code lengths and a written table.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "wsq_internal.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Holds arrays the library hands back allocated, freed with std::free. Each helper takes ownership
// at once so that a failing EXPECT later on cannot leak.
template <typename T> using Owned = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> Owned<T> own(T* p) {
    return Owned<T>(p, &std::free);
}

// ---- Fixtures ---------------------------------------------------------------------------------

// One table as it travels inside a DHT segment: identifier, 16 counts, values.
Bytes table_bytes(unsigned char id, const std::array<unsigned char, 16>& counts) {
    // For example, kOneAndFive gives the identifier, the counts 0, 1, 5 and thirteen zeros, then
    // the values 1..6. The number of values is the sum of the counts.
    Bytes out{id};
    int n = 0;
    for (unsigned char c : counts) {
        out.push_back(c);
        n += c;
    }
    for (int v = 0; v < n; v++)
        out.push_back(static_cast<unsigned char>(v + 1));
    return out;
}

// A DHT segment body (length field first, no marker) holding the given tables.
Bytes dht_body(const std::vector<Bytes>& tables) {
    // The length field counts itself (2) plus every table's bytes and is written big-endian. One
    // table with counts {0, 2} gives 2 + 1 + 16 + 2 = 21.
    size_t len = 2;
    for (const Bytes& t : tables)
        len += t.size();
    Bytes out{static_cast<unsigned char>(len >> 8), static_cast<unsigned char>(len)};
    for (const Bytes& t : tables)
        out.insert(out.end(), t.begin(), t.end());
    return out;
}

// One 2-bit code and five 3-bit codes, six in all; the remaining thirteen counts are zero.
constexpr std::array<unsigned char, 16> kOneAndFive = {0, 1, 5};

struct CodeList {
    Owned<wsq::huff_code> codes{nullptr, &std::free};
    int count = 0;
};

// build_huffsizes allocates one entry per code with its length, followed by a zero-size
// terminator. Ownership is taken before build_huffcodes fills in the canonical codes in place.
CodeList canonical_codes(const unsigned char* counts) {
    CodeList list;
    wsq::huff_code* codes = nullptr;
    EXPECT_EQ(wsq::build_huffsizes(&codes, &list.count, counts, wsq::MAX_HUFFCOUNTS_WSQ), 0);
    list.codes = own(codes);
    wsq::build_huffcodes(codes);
    return list;
}

// What the encoder derives from one frequency table: limited counts, value order and the code of
// every symbol.
struct EncoderTable {
    // Entry i is the number of codes of length i + 1.
    std::array<unsigned char, 16> counts{};
    Bytes values;
    // Indexed by symbol; symbols without a code have size 0.
    Owned<wsq::huff_code> by_symbol{nullptr, &std::free};
};

EncoderTable encoder_table(std::vector<int> freq) {
    // Pads short lists, even an empty one, with zero frequencies. It also adds one slot past
    // MAX_HUFFCOUNTS_WSQ.
    freq.resize(wsq::MAX_HUFFCOUNTS_WSQ + 1);
    freq[wsq::MAX_HUFFCOUNTS_WSQ] = 1; // the reserved symbol
    EncoderTable t;
    int* sizes_raw = nullptr;
    EXPECT_EQ(wsq::find_huff_sizes(&sizes_raw, freq.data(), wsq::MAX_HUFFCOUNTS_WSQ), 0);
    auto sizes = own(sizes_raw);
    unsigned char* bits_raw = nullptr;
    int adjust = 0;
    EXPECT_EQ(wsq::find_num_huff_sizes(&bits_raw, &adjust, sizes.get(), wsq::MAX_HUFFCOUNTS_WSQ), 0);
    auto bits = own(bits_raw);
    // sort_huffbits reshapes the counts only when find_num_huff_sizes sets adjust. The test of
    // frequencies beyond sixteen bits shows the result fits the 16 lengths.
    if (adjust) {
        EXPECT_EQ(wsq::sort_huffbits(bits.get()), 0);
    }
    unsigned char* values_raw = nullptr;
    EXPECT_EQ(wsq::sort_code_sizes(&values_raw, sizes.get(), wsq::MAX_HUFFCOUNTS_WSQ), 0);
    auto values = own(values_raw);
    std::copy_n(bits.get(), 16, t.counts.begin());
    CodeList list = canonical_codes(bits.get());
    // Only list.count values are kept. In the tests below, the reserved symbol affects the sizes
    // but never appears among the counts or values.
    t.values.assign(values.get(), values.get() + list.count);
    wsq::huff_code* by_symbol = nullptr;
    EXPECT_EQ(wsq::build_huffcode_table(&by_symbol, list.codes.get(), list.count, values.get(),
                                        wsq::MAX_HUFFCOUNTS_WSQ),
              0);
    t.by_symbol = own(by_symbol);
    return t;
}

// Decodes one code the way the decoder walks the lengths; -1 when no length matches.
int decode_symbol(unsigned int code, int size, const int* maxcode, const int* mincode, const int* valptr,
                  const Bytes& values) {
    // Tries lengths 1..size on the top l bits of the code; maxcode is -1 for an unused length, so
    // no prefix can stop there. With kOneAndFive, code 0b011 of size 3 goes: l=1, prefix 0 > -1;
    // l=2, prefix 1 > 0; l=3, prefix 3 ≤ 6. That gives values[1 + 3 − 2] = values[2].
    for (int l = 1; l <= size; l++) {
        const int prefix = static_cast<int>(code >> (size - l));
        if (prefix <= maxcode[l])
            return l == size ? values[static_cast<size_t>(valptr[l] + prefix - mincode[l])] : -1;
    }
    return -1;
}

// ---- Canonical codes and decoding arrays --------------------------------------------------------

TEST(HuffmanCodes, CountsGiveCanonicalCodesAndDecodingArrays) {
    CodeList list = canonical_codes(kOneAndFive.data());
    ASSERT_EQ(list.count, 6);
    // Canonical codes: the 2-bit code is 00. Then 00 + 1 = 01, shifted to 010 for length 3, and
    // each following 3-bit code is one more, up to 110.
    const wsq::huff_code expected[] = {{2, 0b00}, {3, 0b010}, {3, 0b011}, {3, 0b100}, {3, 0b101}, {3, 0b110}};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(list.codes.get()[i].size, expected[i].size) << i;
        EXPECT_EQ(list.codes.get()[i].code, expected[i].code) << i;
    }
    EXPECT_EQ(list.codes.get()[6].size, 0);
    EXPECT_EQ(wsq::check_huffcodes_wsq(list.codes.get(), list.count), 0);

    // Length 3 holds codes 2..6 (mincode 2, maxcode 6), and its values start at index 1, after the
    // single 2-bit value. Lengths 1 and 4 have no codes, so maxcode is -1 there.
    int maxcode[17], mincode[17], valptr[17];
    wsq::gen_decode_table(list.codes.get(), maxcode, mincode, valptr, kOneAndFive.data());
    EXPECT_EQ(maxcode[1], -1);
    EXPECT_EQ(mincode[2], 0);
    EXPECT_EQ(maxcode[2], 0);
    EXPECT_EQ(valptr[3], 1);
    EXPECT_EQ(mincode[3], 2);
    EXPECT_EQ(maxcode[3], 6);
    EXPECT_EQ(maxcode[4], -1);
}

TEST(HuffmanCodes, AnAllOnesCodeFailsTheCheck) {
    // Eight 3-bit codes take up 000..111. The last one is all ones, which check_huffcodes_wsq
    // refuses with -1.
    const std::array<unsigned char, 16> eight_of_three = {0, 0, 8};
    CodeList list = canonical_codes(eight_of_three.data());
    EXPECT_EQ(list.codes.get()[7].code, 0b111u);
    EXPECT_EQ(wsq::check_huffcodes_wsq(list.codes.get(), list.count), -1);
}

TEST(HuffmanCodes, ListHoldsTheLargestTableAndItsTerminator) {
    std::array<unsigned char, 16> counts{};
    // counts[8] holds 9-bit codes and counts[9] holds 10-bit codes.
    counts[8] = 255; // 255 codes of 9 bits and 2 of 10: 257 values
    counts[9] = 2;
    CodeList list = canonical_codes(counts.data());
    // 257 codes fill the list, with the terminator in entry 257.
    ASSERT_EQ(list.count, 257);
    EXPECT_EQ(list.codes.get()[256].size, 10);
    EXPECT_EQ(list.codes.get()[257].size, 0);
}

TEST(HuffmanCodes, ListRefusesMoreCodesThanItHasRoomFor) {
    std::array<unsigned char, 16> counts{};
    // 255 + 3 = 258 codes, one more than the list holds. The call fails with -2 before anything is
    // allocated, so codes stays null.
    counts[9] = 255;
    counts[10] = 3;
    wsq::huff_code* codes = nullptr;
    int count = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(wsq::build_huffsizes(&codes, &count, counts.data(), wsq::MAX_HUFFCOUNTS_WSQ), -2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR : build_huffsizes : more than 257 huffman codes\n");
    EXPECT_EQ(codes, nullptr);
}

// ---- Reading DHT segments ------------------------------------------------------------------------

struct DhtCase {
    const char* name;
    Bytes body;
    int status;
    // Compared exactly, so a case with an empty message also requires silence.
    std::string message; // exact stderr, empty for none
};

// gtest finds this through argument-dependent lookup and prints the case name instead of a dump of
// the bytes.
void PrintTo(const DhtCase& c, std::ostream* os) {
    *os << c.name;
}

class DhtSegment : public testing::TestWithParam<DhtCase> {};

TEST_P(DhtSegment, ReadsOrRefuses) {
    const DhtCase& c = GetParam();
    // Zeroed so every slot's tabdef starts at 0. The cursor starts at the length field.
    wsq::huff_table_slot slots[wsq::MAX_DHT_TABLES] = {};
    const unsigned char* cursor = c.body.data();
    testing::internal::CaptureStderr();
    EXPECT_EQ(wsq::getc_huffman_table_wsq(slots, &cursor, c.body.data() + c.body.size()), c.status);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
}

Bytes with_length(Bytes body, int length) {
    body[0] = static_cast<unsigned char>(length >> 8);
    body[1] = static_cast<unsigned char>(length);
    return body;
}

Bytes without_last_byte(Bytes body) {
    body.pop_back();
    return body;
}

// Lengths 15 and 16 carry 3 + 255 = 258 values, one beyond 257.
std::array<unsigned char, 16> too_many_values() {
    std::array<unsigned char, 16> counts{};
    counts[15] = 255;
    counts[14] = 3;
    return counts;
}

// A repeated identifier within one segment is refused silently with -2. Identifiers past slot 7
// are refused wherever they appear in the segment. A declared length of 5 is honored even though
// the buffer holds the whole table. A buffer one byte short of the declared length fails only when
// the byte layer hits the end (-40).
INSTANTIATE_TEST_SUITE_P(
    Huffman, DhtSegment,
    testing::Values(
        DhtCase{"TwoTables", dht_body({table_bytes(0, kOneAndFive), table_bytes(1, {0, 2})}), 0, ""},
        DhtCase{"SameTableTwice", dht_body({table_bytes(0, kOneAndFive), table_bytes(0, {0, 2})}), -2, ""},
        DhtCase{"NoTableBytes", Bytes{0x00, 0x02}, -2,
                "ERROR : getc_huffman_table : no huffman table bytes remaining\n"},
        DhtCase{"IdentifierBeyondTheSlots", dht_body({table_bytes(8, {0, 2})}), -2,
                "ERROR : getc_huffman_table_wsq : huffman table identifier 8 out of range 0 ... 7\n"},
        DhtCase{"LaterIdentifierBeyondTheSlots", dht_body({table_bytes(1, {0, 2}), table_bytes(255, {0, 2})}),
                -2, "ERROR : getc_huffman_table_wsq : huffman table identifier 255 out of range 0 ... 7\n"},
        DhtCase{"MoreThan257Values", dht_body({table_bytes(0, too_many_values())}), -4,
                "ERROR : getc_huffman_table : num_hufvals (258) is larger than MAX_HUFFCOUNTS (257)\n"},
        DhtCase{"LengthShorterThanTheTable", with_length(dht_body({table_bytes(0, {0, 2})}), 5), -2,
                "ERROR : getc_huffman_table : no huffman table bytes remaining\n"},
        DhtCase{"CutShortInTheValues", without_last_byte(dht_body({table_bytes(0, {0, 2})})), -40,
                "ERROR : getc_bytes : premature End Of Buffer\n"}),
    [](const testing::TestParamInfo<DhtCase>& p) { return std::string(p.param.name); });

// After the first segment only slots 0 and 3 are defined. Slot 0 has five 3-bit codes, and its
// values are 1..6, so value index 5 holds 6.
TEST(HuffmanTables, SegmentFillsItsSlotsAndAFirstTableMayReplaceOne) {
    wsq::huff_table_slot slots[wsq::MAX_DHT_TABLES] = {};
    const Bytes first = dht_body({table_bytes(0, kOneAndFive), table_bytes(3, {0, 2})});
    const unsigned char* cursor = first.data();
    ASSERT_EQ(wsq::getc_huffman_table_wsq(slots, &cursor, first.data() + first.size()), 0);
    EXPECT_EQ(cursor, first.data() + first.size());
    EXPECT_EQ(slots[0].tabdef, 1);
    EXPECT_EQ(slots[3].tabdef, 1);
    EXPECT_EQ(slots[1].tabdef, 0);
    EXPECT_EQ(slots[0].huffbits[2], 5);
    EXPECT_EQ(slots[0].huffvalues[5], 6);
    EXPECT_EQ(slots[3].huffvalues[1], 2);

    // A later segment may redefine slot 3, unlike a repeat within one segment. Its counts are
    // fully replaced: the earlier 2 at index 1 goes back to 0.
    const Bytes second = dht_body({table_bytes(3, {1})});
    cursor = second.data();
    ASSERT_EQ(wsq::getc_huffman_table_wsq(slots, &cursor, second.data() + second.size()), 0);
    EXPECT_EQ(slots[3].huffbits[0], 1);
    EXPECT_EQ(slots[3].huffbits[1], 0);
}

// ---- From frequencies to a written table ---------------------------------------------------------

TEST(HuffmanEncoder, LeastFrequentSymbolsPreferTheLargerNumberOnTies) {
    // Symbols 1 and 2 tie at frequency 1. The larger index comes back in a, the other in b.
    std::vector<int> freq(257, 0);
    freq[0] = 3;
    freq[1] = 1;
    freq[2] = 1;
    freq[3] = 2;
    int a = 0, b = 0;
    wsq::find_least_freq(&a, &b, freq.data(), wsq::MAX_HUFFCOUNTS_WSQ);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);

    // Zero frequencies are skipped. With one symbol left, b is -1, meaning there is nothing to
    // merge.
    std::vector<int> lone(257, 0);
    lone[7] = 5;
    wsq::find_least_freq(&a, &b, lone.data(), wsq::MAX_HUFFCOUNTS_WSQ);
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, -1);
}

// Code sizes by merging the least frequent pair each time, one scan per merge: what the encoder's
// builder must give for every table.
std::vector<int> sizes_one_pair_at_a_time(std::vector<int> freq) {
    // Reference builder. Each round merges b into a: a's frequency absorbs b's, and b drops to
    // zero so it is never picked again. next links every symbol merged under a node into a chain,
    // so a later merge lengthens all of them. It stops when find_least_freq finds no pair.
    std::vector<int> size(freq.size(), 0), next(freq.size(), -1);
    // Adds one bit to s and to every symbol chained after it. It returns the tail so that b's
    // chain can be hung after a's.
    auto deepen = [&](int s) {
        for (size[s]++; next[s] != -1; size[s]++)
            s = next[s];
        return s;
    };
    for (;;) {
        int a = 0, b = 0;
        wsq::find_least_freq(&a, &b, freq.data(), wsq::MAX_HUFFCOUNTS_WSQ);
        if (b == -1) return size;
        freq[a] += freq[b];
        freq[b] = 0;
        next[deepen(a)] = b;
        deepen(b);
    }
}

TEST(HuffmanEncoder, CodeSizesAreThoseOfMergingTheLeastFrequentPairEachTime) {
    // The fixed seed keeps every round reproducible. The rounds cycle through frequency caps of 4,
    // 100000 and 50.
    std::mt19937 random(12);
    for (int round = 0; round < 200; round++) {
        // few distinct frequencies (many ties), a wide spread, and sparse tables
        const int most = round % 3 == 0 ? 4 : round % 3 == 1 ? 100000 : 50;
        // Draws may hit the same symbol again, so fewer than used symbols may be set.
        const int used = 1 + static_cast<int>(random() % 256);
        std::vector<int> freq(wsq::MAX_HUFFCOUNTS_WSQ + 1, 0);
        for (int i = 0; i < used; i++)
            freq[random() % wsq::MAX_HUFFCOUNTS_WSQ] = 1 + static_cast<int>(random() % most);
        freq[wsq::MAX_HUFFCOUNTS_WSQ] = 1;
        const std::vector<int> expected = sizes_one_pair_at_a_time(freq);
        int* sizes = nullptr;
        ASSERT_EQ(wsq::find_huff_sizes(&sizes, freq.data(), wsq::MAX_HUFFCOUNTS_WSQ), 0);
        // Compares every entry, including unused symbols and the reserved one.
        const std::vector<int> got(sizes, sizes + freq.size());
        std::free(sizes);
        ASSERT_EQ(got, expected) << "round " << round;
    }
}

// A lone symbol gets the 1-bit code 0, and the all-ones code 1 is left unassigned.
TEST(HuffmanEncoder, OneRepeatedSymbolGetsAOneBitCode) {
    std::vector<int> freq(257, 0);
    freq[180] = 1000;
    EncoderTable t = encoder_table(freq);
    EXPECT_EQ(t.counts[0], 1);
    EXPECT_EQ(t.values, Bytes{180});
    EXPECT_EQ(t.by_symbol.get()[180].size, 1);
    EXPECT_EQ(t.by_symbol.get()[180].code, 0u);
}

TEST(HuffmanEncoder, FrequenciesBeyondSixteenBitsAreLimited) {
    // The frequencies are 1, 1, then the doublings 2, 4, ..., 2^20, so merging alone would nest
    // about twenty levels deep. The counts must still fit 16 lengths, and their total stays at 22:
    // 12 + 1 + 2 + 7.
    std::vector<int> freq = {1, 1};
    for (int i = 2; i < 22; i++)
        freq.push_back(1 << (i - 1));
    EncoderTable t = encoder_table(freq);
    const std::array<unsigned char, 16> expected = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 2, 7};
    EXPECT_EQ(t.counts, expected);
    EXPECT_EQ(t.values.size(), 22u);
}

// Whatever the frequencies, every used symbol gets a code no longer than 16 bits that decodes
// back to it, and no code is all ones.
class HuffmanRoundTrip : public testing::TestWithParam<std::vector<int>> {};

TEST_P(HuffmanRoundTrip, EverySymbolDecodesBack) {
    // The loop covers only the given symbols, not the padding added by encoder_table.
    const std::vector<int>& freq = GetParam();
    EncoderTable t = encoder_table(freq);
    CodeList list = canonical_codes(t.counts.data());
    EXPECT_EQ(wsq::check_huffcodes_wsq(list.codes.get(), list.count), 0);
    int maxcode[17], mincode[17], valptr[17];
    wsq::gen_decode_table(list.codes.get(), maxcode, mincode, valptr, t.counts.data());
    for (size_t s = 0; s < freq.size(); s++) {
        const wsq::huff_code& c = t.by_symbol.get()[s];
        if (freq[s] == 0) {
            EXPECT_EQ(c.size, 0) << s;
            continue;
        }
        ASSERT_GE(c.size, 1) << s;
        ASSERT_LE(c.size, 16) << s;
        EXPECT_EQ(decode_symbol(c.code, c.size, maxcode, mincode, valptr, t.values), static_cast<int>(s))
            << s;
    }
}

std::vector<int> fibonacci(int n) {
    // The first n Fibonacci numbers, starting 1, 1.
    std::vector<int> f = {1, 1};
    while (static_cast<int>(f.size()) < n)
        f.push_back(f[f.size() - 1] + f[f.size() - 2]);
    return f;
}

// The cases are a sparse table with gaps, 256 equal frequencies, a chain of doublings, and 40
// Fibonacci numbers.
INSTANTIATE_TEST_SUITE_P(Huffman, HuffmanRoundTrip,
                         testing::Values(std::vector<int>{0, 5, 0, 5}, std::vector<int>(256, 1),
                                         std::vector<int>{9,     1,       1,       2,      4,     8,
                                                          16,    32,      64,      128,    256,   512,
                                                          1024,  2048,    4096,    8192,   16384, 32768,
                                                          65536, 1 << 17, 1 << 18, 1 << 19},
                                         // Deep enough that unlimited lengths pass 32 bits.
                                         fibonacci(40)));

TEST(HuffmanEncoder, EmptyTableIsASegmentOfLength19) {
    // With no symbols there are no codes, so only the identifier and the 16 counts are written: 2
    // + 1 + 16 = 19. A null values pointer is accepted because no value bytes follow.
    EncoderTable t = encoder_table({});
    EXPECT_EQ(t.values.size(), 0u);
    unsigned char out[32];
    int len = 0;
    ASSERT_EQ(wsq::putc_huffman_table(wsq::DHT_WSQ, 1, t.counts.data(), nullptr, out, sizeof out, &len), 0);
    ASSERT_EQ(len, 21);
    // Marker FFA6, length 19, identifier 1.
    EXPECT_EQ(Bytes(out, out + 5), (Bytes{0xFF, 0xA6, 0x00, 19, 1}));
}

TEST(HuffmanEncoder, WrittenTableReadsBack) {
    const unsigned char values[6] = {180, 1, 2, 101, 179, 181};
    Bytes out(64);
    int len = 0;
    ASSERT_EQ(wsq::putc_huffman_table(wsq::DHT_WSQ, 2, kOneAndFive.data(), values, out.data(),
                                      static_cast<int>(out.size()), &len),
              0);
    // Marker plus length, identifier and counts, then the six values. Reading back starts after
    // the marker and fills slot 2 with the values in order.
    ASSERT_EQ(len, 2 + 19 + 6);
    wsq::huff_table_slot slots[wsq::MAX_DHT_TABLES] = {};
    const unsigned char* cursor = out.data() + 2;
    ASSERT_EQ(wsq::getc_huffman_table_wsq(slots, &cursor, out.data() + len), 0);
    EXPECT_EQ(slots[2].tabdef, 1);
    EXPECT_TRUE(std::equal(values, values + 6, slots[2].huffvalues));
}

// Marker, length and identifier take 5 bytes, so the 16 counts would need 21 of the 20 available.
// The write fails with -33, and the caller's len stays 0 even though the first 5 bytes would have
// fit.
TEST(HuffmanEncoder, TableThatDoesNotFitWritesNothing) {
    const unsigned char values[6] = {};
    unsigned char out[20];
    int len = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(wsq::putc_huffman_table(wsq::DHT_WSQ, 0, kOneAndFive.data(), values, out, sizeof out, &len),
              -33);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR : putc_bytes : buffer overlow : alloc = 20, request = 21\n");
    EXPECT_EQ(len, 0);
}

} // namespace
