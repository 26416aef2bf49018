// Entropy coding of coefficient blocks: the decoder's symbol alphabet and bit stream, and the
// encoder's symbols, bit writer and stuffing.
#include <gtest/gtest.h>

#include "wsq_test_support.h"

using namespace wsq;
using wsqtest::Bytes;

namespace {

// A table of eight-bit codes: code i stands for kSymbols[i], so each data byte is one symbol.
const unsigned char kSymbols[] = {180, 107, 254, 3, 101, 105, 0, 103, 102, 106, 104};
constexpr int kNumSymbols = sizeof kSymbols;
enum Code : unsigned char { Zero, Minus73, Plus74, Run3, Pos8, Run8, Invalid, Pos16, Neg8, Run16, Neg16 };

struct BlockDecode {
    int status = 0;
    std::vector<int> coefficients;
    std::string err;
};

// Decodes one block (SOB naming table `table`, the data bytes, EOI) into a width x height buffer,
// or into_plane: straight into a plane of dequantized values (every subband coded with a step of 1),
// as a picture is decoded.
BlockDecode decode_block(const Bytes& data, int width = 10, int height = 10, unsigned char table = 0,
                         bool into_plane = false) {
    CodecState& s = state();
    s.frm_header_wsq.width = static_cast<unsigned short>(width);
    s.frm_header_wsq.height = static_cast<unsigned short>(height);
    build_wsq_trees(s.w_tree, W_TREELEN, s.q_tree, Q_TREELEN, width, height);
    huff_table_slot dht[MAX_DHT_TABLES];
    dht[0].tabdef = 1;
    dht[0].huffbits[7] = kNumSymbols;
    std::memcpy(dht[0].huffvalues, kSymbols, kNumSymbols);
    transform_table dtt;
    quant_table dqt; // undefined: the limit stays width x height

    Bytes stream{0xFF, 0xA3, 0x00, 0x03, table};
    stream.insert(stream.end(), data.begin(), data.end());
    stream.push_back(0xFF);
    stream.push_back(0xA1);
    BlockDecode out;
    out.coefficients.assign(static_cast<size_t>(width) * height, 0);
    const unsigned char* p = stream.data();
    testing::internal::CaptureStderr();
    if (into_plane) {
        dqt.dqt_def = 1;
        dqt.bin_center = 0.0f;
        for (int k = 0; k < MAX_SUBBANDS; k++) {
            dqt.q_bin[k] = 1.0f;
            dqt.z_bin[k] = 0.0f;
        }
        std::vector<float> plane(out.coefficients.size());
        out.status =
            huffman_decode_to_plane(plane.data(), &dtt, &dqt, dht, &p, stream.data() + stream.size());
        out.coefficients.clear(); // (the plane holds them in their subbands' places)
    } else {
        out.status = huffman_decode_data_mem(out.coefficients.data(), &dtt, &dqt, dht, &p,
                                             stream.data() + stream.size());
    }
    out.err = testing::internal::GetCapturedStderr();
    return out;
}

TEST(BlockDecoding, ValueSymbolsRunsAndExtraBits) {
    const BlockDecode d = decode_block({Zero, Minus73, Plus74, Run3, Pos8, 200,   Pos8, 0xFF, 0x00, Run8, 5,
                                        Neg8, 80,      Pos16,  0x01, 0x2C, Neg16, 0xFF, 0x00, 0xFF, 0x00});
    ASSERT_EQ(d.status, 0) << d.err;
    const std::vector<int> expected{0, -73, 74, 0, 0, 0, 200, 255, 0, 0, 0, 0, 0, -80, 300, -65535};
    for (size_t i = 0; i < expected.size(); i++)
        EXPECT_EQ(d.coefficients[i], expected[i]) << i;
    // Coefficients the stream does not supply stay zero.
    for (size_t i = expected.size(); i < d.coefficients.size(); i++)
        EXPECT_EQ(d.coefficients[i], 0) << i;
}

struct BadBlock {
    const char* name;
    Bytes data;
    int width, height;
    unsigned char table;
    int status;
    const char* message;
};

class BadBlocks : public ::testing::TestWithParam<BadBlock> {};

// Into a buffer in coding order, and straight into the plane (where most symbols take a shorter
// way): the same error.
TEST_P(BadBlocks, EndTheDecodeWithAClearError) {
    const BadBlock& b = GetParam();
    for (bool into_plane : {false, true}) {
        const BlockDecode d = decode_block(b.data, b.width, b.height, b.table, into_plane);
        EXPECT_EQ(d.status, b.status) << "into the plane: " << into_plane;
        EXPECT_NE(d.err.find(b.message), std::string::npos) << d.err << "into the plane: " << into_plane;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, BadBlocks,
    ::testing::Values(
        // (symbols after the one in error keep it away from the end marker, where the reading goes
        // bit by bit: it is met in the plane decoder's tight loop)
        BadBlock{"value past a full buffer",
                 {Run8, 25, Zero, Zero, Zero},
                 5,
                 5,
                 0,
                 -51,
                 "ERROR : huffman_decode_data_mem [1]: Decoded data extends past image buffer. Encoded data "
                 "appears "
                 "corrupt or non-standard."},
        BadBlock{"short run past the limit",
                 {Run8, 24, Run3, Zero, Zero},
                 5,
                 5,
                 0,
                 -51,
                 "[2]: Decoded data extends"},
        BadBlock{"8-bit run past the limit", {Run8, 26}, 5, 5, 0, -51, "[3]: Decoded data extends"},
        BadBlock{"16-bit run past the limit", {Run16, 0x01, 0x00}, 5, 5, 0, -51, "[4]: Decoded data extends"},
        BadBlock{"invalid symbol",
                 {Invalid},
                 10,
                 10,
                 0,
                 -52,
                 "ERROR: huffman_decode_data_mem : Invalid code 0 (0)."},
        BadBlock{"marker inside extra bits",
                 {Pos16, 0xFF, 0xA2},
                 10,
                 10,
                 0,
                 -41,
                 "ERROR: getc_nextbits_wsq : No stuffed zeros"},
        BadBlock{"bits matching no code", {0xF0, 0xF0, 0xF0}, 10, 10, 0, -51, "no Huffman code"},
        BadBlock{"undefined table", {Zero}, 10, 10, 3, -51, "huffman table {3} undefined."},
        BadBlock{"table beyond the slots", {Zero}, 10, 10, 8, -51, "huffman table {8} undefined."}),
    [](const ::testing::TestParamInfo<BadBlock>& param_info) {
        std::string n = param_info.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// ---- Encoder side -------------------------------------------------------------------------------

std::vector<int> symbol_counts(const std::vector<int>& coefficients) {
    int* counts = nullptr;
    EXPECT_EQ(count_block(&counts, MAX_HUFFCOUNTS_WSQ, coefficients.data(),
                          static_cast<int>(coefficients.size()), MAX_HUFFCOEFF, MAX_HUFFZRUN),
              0);
    std::vector<int> out(counts, counts + MAX_HUFFCOUNTS_WSQ + 1);
    std::free(counts);
    return out;
}

TEST(SymbolCoding, RunsAndValuesChooseTheirSymbols) {
    std::vector<int> c = symbol_counts({0, 0, 0, 5, -80, 300, -74, 75, -300, 74, -73});
    EXPECT_EQ(c[3], 1);
    EXPECT_EQ(c[185], 1);
    EXPECT_EQ(c[102], 2); // -80 and -74
    EXPECT_EQ(c[103], 1);
    EXPECT_EQ(c[101], 1);
    EXPECT_EQ(c[104], 1);
    EXPECT_EQ(c[254], 1);
    EXPECT_EQ(c[107], 1);
    EXPECT_EQ(c[256], 1); // the reserved symbol

    c = symbol_counts(std::vector<int>(150, 0));
    EXPECT_EQ(c[105], 1);
    c = symbol_counts(std::vector<int>(70000, 0));
    EXPECT_EQ(c[106], 2); // 65535, then 4465
    c = symbol_counts(std::vector<int>(100, 0));
    EXPECT_EQ(c[100], 1);
}

TEST(SymbolCoding, LongRunsSplitAt65535) {
    // Code every symbol with eight bits (code = symbol) so the extra bits can be read back.
    std::vector<huff_code> codes(MAX_HUFFCOUNTS_WSQ + 1);
    for (int s = 0; s <= MAX_HUFFCOUNTS_WSQ; s++)
        codes[static_cast<size_t>(s)] = {8, static_cast<unsigned int>(s)};
    std::vector<int> zeros(70000, 0);
    zeros.push_back(7);
    Bytes out(64);
    int n = 0;
    ASSERT_EQ(compress_block(out.data(), &n, zeros.data(), static_cast<int>(zeros.size()), MAX_HUFFCOEFF,
                             MAX_HUFFZRUN, codes.data(), 64),
              0);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + n),
              (Bytes{106, 0xFF, 0x00, 0xFF, 0x00, 106, 0x11, 0x71, 187}));
}

TEST(BitWriter, StuffsFFAndPadsWithOnes) {
    Bytes out(8, 0xAA);
    BitWriter bw{out.data(), out.data() + out.size()};
    write_bits(&bw, 0xF, 4);
    write_bits(&bw, 0xF, 4); // a whole 0xFF byte
    write_bits(&bw, 0x1, 3); // 001, then padding 11111
    flush_bits(&bw);
    EXPECT_EQ(bw.bytes, 3);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), (Bytes{0xFF, 0x00, 0x3F}));

    // Padding that completes an 0xFF byte is stuffed too; nothing pending writes nothing.
    BitWriter ones{out.data(), out.data() + out.size()};
    write_bits(&ones, 0x7, 3);
    flush_bits(&ones);
    flush_bits(&ones);
    EXPECT_EQ(ones.bytes, 2);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 2), (Bytes{0xFF, 0x00}));
}

TEST(BitWriter, CompressBlockNeverWritesPastItsBuffer) {
    std::vector<huff_code> codes(MAX_HUFFCOUNTS_WSQ + 1, huff_code{16, 0xFFFF});
    const std::vector<int> values(100, 1000);
    Bytes out(40, 0);
    out.resize(32);
    int n = 0;
    testing::internal::CaptureStderr();
    EXPECT_LT(
        compress_block(out.data(), &n, values.data(), 100, MAX_HUFFCOEFF, MAX_HUFFZRUN, codes.data(), 32), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("compress_block"), std::string::npos);
}

} // namespace

namespace {

// ---- The fast block reader against the bitwise reference ---------------------------------------

struct HeaderState {
    transform_table dtt;
    quant_table dqt;
    huff_table_slot dht[MAX_DHT_TABLES];
    const unsigned char* blocks = nullptr; // first marker after the frame header
};

// Reads tables and the frame header the way the decoder does, leaving the codec state ready for
// the block reader.  False when the damage already broke the header.
bool read_header(const Bytes& f, HeaderState* h) {
    const unsigned char* p = f.data();
    const unsigned char* end = f.data() + f.size();
    unsigned short marker;
    if (getc_marker_wsq(&marker, SOI_WSQ, &p, end) || getc_marker_wsq(&marker, TBLS_N_SOF, &p, end))
        return false;
    while (marker != SOF_WSQ) {
        if (getc_table_wsq(marker, &h->dtt, &h->dqt, h->dht, &p, end) ||
            getc_marker_wsq(&marker, TBLS_N_SOF, &p, end))
            return false;
    }
    CodecState& s = state();
    if (getc_frame_header_wsq(&s.frm_header_wsq, &p, end) || s.frm_header_wsq.width == 0 ||
        s.frm_header_wsq.height == 0 || s.frm_header_wsq.width * s.frm_header_wsq.height > 4000000)
        return false;
    build_wsq_trees(s.w_tree, W_TREELEN, s.q_tree, Q_TREELEN, s.frm_header_wsq.width,
                    s.frm_header_wsq.height);
    h->blocks = p;
    return true;
}

struct BlockResult {
    int status;
    long consumed;
    std::vector<int> coefficients;
};

template <typename Decoder> BlockResult run_blocks(Decoder decoder, const Bytes& f) {
    HeaderState h;
    if (!read_header(f, &h)) return {1, 0, {}};
    const CodecState& s = state();
    std::vector<int> c(static_cast<size_t>(s.frm_header_wsq.width) * s.frm_header_wsq.height, 0);
    const unsigned char* p = h.blocks;
    const int status = decoder(c.data(), &h.dtt, &h.dqt, h.dht, &p, f.data() + f.size());
    std::free(h.dtt.lofilt);
    std::free(h.dtt.hifilt);
    return {status, p - f.data(), c};
}

// The fast reader straight into the plane (most symbols in its tight loop, values dequantized in
// their subbands' places): the status of the bitwise reference, and on success its stopping place
// and its coefficients dequantized.
struct PlaneResult {
    int status;
    long consumed;
    std::vector<float> plane;
};

PlaneResult run_into_plane(const Bytes& f) {
    HeaderState h;
    if (!read_header(f, &h)) return {1, 0, {}};
    const CodecState& s = state();
    const int w = s.frm_header_wsq.width, hh = s.frm_header_wsq.height;
    std::vector<float> plane(static_cast<size_t>(w) * hh, 0.0f);
    const unsigned char* p = h.blocks;
    const int status =
        huffman_decode_to_plane(plane.data(), &h.dtt, &h.dqt, h.dht, &p, f.data() + f.size(), 1, w);
    std::vector<float> expected;
    if (status == 0) {
        // the reference's coefficients, dequantized the plain way
        std::vector<int> c(static_cast<size_t>(w) * hh, 0);
        const unsigned char* q = h.blocks;
        HeaderState again;
        read_header(f, &again);
        if (huffman_decode_data_mem_bitwise(c.data(), &again.dtt, &again.dqt, again.dht, &q,
                                            f.data() + f.size()) == 0) {
            float* fip = nullptr;
            if (unquantize(&fip, &again.dqt, s.q_tree, Q_TREELEN, c.data(), w, hh) == 0)
                expected.assign(fip, fip + static_cast<size_t>(w) * hh);
            std::free(fip);
        }
        std::free(again.dtt.lofilt);
        std::free(again.dtt.hifilt);
        if (std::memcmp(expected.data(), plane.data(), plane.size() * sizeof(float)) != 0 ||
            expected.size() != plane.size())
            plane.clear(); // told apart from the reference's picture below
    }
    std::free(h.dtt.lofilt);
    std::free(h.dtt.hifilt);
    return {status, p - f.data(), plane};
}

TEST(BlockDecoding, FastReaderMatchesTheBitwiseReference) {
    std::vector<Bytes> files;
    for (float rate : {0.75f, 2.25f}) {
        wsqtest::CBuffer f;
        ASSERT_EQ(wsqtest::encode(wsqtest::ridge_picture(96, 80, 9), 96, 80, rate, &f), 0);
        files.push_back(f.bytes());
    }
    std::mt19937 rng(11);
    testing::internal::CaptureStderr();
    for (const Bytes& original : files) {
        const size_t first_block = static_cast<size_t>(wsqtest::find_segment(original, SOB_WSQ));
        for (int trial = 0; trial < 500; trial++) {
            Bytes f = original;
            const size_t span = f.size() - first_block;
            switch (trial % 5) {
            case 0: // flip bits in the coded data
                for (int i = 0; i < 1 + trial % 5; i++)
                    f[first_block + rng() % span] ^= static_cast<unsigned char>(1u << (rng() % 8));
                break;
            case 1: // cut the file short
                f.resize(first_block + rng() % span);
                break;
            case 2: // a marker or a stuffed pair in the middle of the data
            {
                const size_t at = first_block + 6 + rng() % (span - 6);
                const unsigned char second[] = {0x00, 0xA1, 0xA3, 0xA8, 0xA6, 0x37};
                f.insert(f.begin() + static_cast<long>(at), {0xFF, second[rng() % 6]});
                break;
            }
            case 3: // random bytes over a stretch
                for (size_t i = first_block + rng() % span, n = 0; i < f.size() && n < 12; i++, n++)
                    f[i] = static_cast<unsigned char>(rng());
                break;
            default: // codes moved from one length to another in a table (too many or too few of
                     // some length, yet the table reads as many values)
            {
                const long table = wsqtest::find_segment(f, DHT_WSQ, static_cast<int>(rng() % 2));
                if (table < 0) break;
                unsigned char* counts = f.data() + table + 5; // marker, length, table number
                const unsigned to = rng() % 5;
                for (int moves = 0; moves < 1 + trial % 4; moves++) {
                    const unsigned from = rng() % 16;
                    if (counts[from] == 0) continue;
                    counts[from]--;
                    counts[to]++;
                }
            }
            }
            const BlockResult fast = run_blocks(huffman_decode_data_mem, f);
            const BlockResult reference = run_blocks(huffman_decode_data_mem_bitwise, f);
            ASSERT_EQ(fast.status, reference.status) << "trial " << trial;
            if (reference.status == 0) {
                EXPECT_EQ(fast.consumed, reference.consumed) << "trial " << trial;
                ASSERT_EQ(fast.coefficients, reference.coefficients) << "trial " << trial;
            }
            const PlaneResult plane = run_into_plane(f);
            ASSERT_EQ(plane.status, reference.status) << "trial " << trial;
            if (reference.status == 0) {
                EXPECT_EQ(plane.consumed, reference.consumed) << "trial " << trial;
                EXPECT_FALSE(plane.plane.empty()) << "trial " << trial;
            }
        }
        const BlockResult fast = run_blocks(huffman_decode_data_mem, original);
        const BlockResult reference = run_blocks(huffman_decode_data_mem_bitwise, original);
        ASSERT_EQ(fast.status, 0);
        EXPECT_EQ(fast.coefficients, reference.coefficients);
    }
    testing::internal::GetCapturedStderr();
}

} // namespace

namespace {

// The encoder codes quantized subbands where they lie in the plane, with zero runs that go on
// across rows and subbands: it must count and write exactly what the block routines give for the
// same coefficients in coding order.
TEST(SymbolCoding, PlaneBlocksCodeLikeTheBlockRoutines) {
    const int w = 1200, h = 1100;
    wavelet_node wt[W_TREELEN];
    subband_rect qt[Q_TREELEN];
    build_wsq_trees(wt, W_TREELEN, qt, Q_TREELEN, w, h);
    quant_params qv;
    std::vector<float> plane(static_cast<size_t>(w) * h, 0.0f);
    std::vector<int> block; // coding order
    std::mt19937 rng(3);
    for (int k = 0; k < STRT_SUBBAND_2; k++) {
        if (k == 4) continue; // not coded
        qv.qbss[k] = 1.0f;
        const bool silent = k >= 7 && k <= 16; // one run of zeros longer than the longest codable
        for (int y = qt[k].y; y < qt[k].y + qt[k].ly; y++)
            for (int x = qt[k].x; x < qt[k].x + qt[k].lx; x++) {
                const unsigned r = rng() % 100;
                const int v = silent || r < 60 ? 0
                              : r < 90         ? static_cast<int>(rng() % 149) - 74
                                               : static_cast<int>(rng() % 4001) - 2000;
                plane[static_cast<size_t>(y) * w + x] = static_cast<float>(v);
                block.push_back(v);
            }
    }
    ASSERT_GT(block.size(), 70000u);
    const int sizes[] = {static_cast<int>(block.size())};
    huff_code* codes = nullptr;
    unsigned char *bits = nullptr, *values = nullptr;
    ASSERT_EQ(gen_hufftable_wsq(&codes, &bits, &values, block.data(), sizes, 1), 0);
    std::free(bits);
    std::free(values);

    std::vector<int> counts(MAX_HUFFCOUNTS_WSQ + 1, 0);
    counts[MAX_HUFFCOUNTS_WSQ] = 1;
    count_plane_symbols(counts.data(), plane.data(), w, &qv, qt, 0, STRT_SUBBAND_2);
    EXPECT_EQ(counts, symbol_counts(block));

    Bytes plain(600000), direct(600000);
    int plain_n = 0, direct_n = 0;
    ASSERT_EQ(compress_block(plain.data(), &plain_n, block.data(), sizes[0], MAX_HUFFCOEFF, MAX_HUFFZRUN,
                             codes, 600000),
              0);
    ASSERT_EQ(compress_plane_block(direct.data(), &direct_n, plane.data(), w, &qv, qt, 0, STRT_SUBBAND_2,
                                   codes, 600000),
              0);
    ASSERT_EQ(direct_n, plain_n);
    EXPECT_EQ(std::memcmp(direct.data(), plain.data(), static_cast<size_t>(plain_n)), 0);
    // Too little room: told apart from a failure, nothing written past the end.
    Bytes small(64 + 8, 0xEE);
    EXPECT_EQ(
        compress_plane_block(small.data(), &direct_n, plane.data(), w, &qv, qt, 0, STRT_SUBBAND_2, codes, 64),
        1);
    EXPECT_EQ(small[64], 0xEE);

    // Quantizing and counting in one pass: the same quantized plane and counts, and symbols kept
    // that code to the same bytes; a record over its budget is abandoned (its block is then coded
    // from the plane) without changing the counts.  With a step of 1 and no zero bin, |v| - 1/2
    // quantizes to v.
    std::vector<float> raw = plane;
    for (float& x : raw)
        if (x != 0.0f) x = std::copysign(std::fabs(x) - 0.5f, x);
    for (size_t budget : {size_t{1} << 24, size_t{5000}}) {
        RecordPool pool(budget);
        SymbolRecord record(&pool);
        std::vector<int> recounted(MAX_HUFFCOUNTS_WSQ + 1, 0);
        recounted[MAX_HUFFCOUNTS_WSQ] = 1;
        std::vector<float> quantized = raw;
        quantize_and_record_symbols(recounted.data(), &record, quantized.data(), w, &qv, qt, 0,
                                    STRT_SUBBAND_2);
        EXPECT_EQ(quantized, plane) << budget;
        EXPECT_EQ(recounted, counts) << budget;
        EXPECT_EQ(record.complete(), budget > 5000);
        if (!record.complete()) {
            EXPECT_EQ(pool.take(budget), budget); // an abandoned record gives all its room back
            continue;
        }
        Bytes kept(600000);
        int kept_n = 0;
        ASSERT_EQ(compress_symbol_record(kept.data(), &kept_n, record, codes, 600000), 0);
        ASSERT_EQ(kept_n, plain_n);
        EXPECT_EQ(std::memcmp(kept.data(), plain.data(), static_cast<size_t>(plain_n)), 0);
        EXPECT_EQ(compress_symbol_record(small.data(), &kept_n, record, codes, 64), 1);
        EXPECT_EQ(small[64], 0xEE);
    }

    // Made in two pieces cut at any subband (as two threads do in the encoder) and joined by the
    // bridge: the same symbols and counts as in one piece, cuts inside the run of zeros that is
    // longer than the longest codable one among them.
    RecordPool pool(size_t{1} << 24);
    SymbolRecord whole(&pool);
    std::vector<int> whole_counts(MAX_HUFFCOUNTS_WSQ + 1, 0);
    std::vector<float> quantized = raw;
    quantize_and_record_symbols(whole_counts.data(), &whole, quantized.data(), w, &qv, qt, 0, STRT_SUBBAND_2);
    const Bytes expected(whole.data(), whole.data() + whole.size());
    for (int cut = 0; cut <= STRT_SUBBAND_2; cut++) {
        SymbolRecord first(&pool), bridge(&pool), last(&pool);
        std::vector<int> counted(MAX_HUFFCOUNTS_WSQ + 1, 0);
        PieceEnds first_ends, last_ends;
        quantized = raw;
        quantize_and_record_symbols(counted.data(), &first, quantized.data(), w, &qv, qt, 0, cut,
                                    BlockPiece::First, &first_ends);
        quantize_and_record_symbols(counted.data(), &last, quantized.data(), w, &qv, qt, cut, STRT_SUBBAND_2,
                                    BlockPiece::Last, &last_ends);
        bridge_symbols(counted.data(), &bridge, first_ends.open_run, last_ends.held_zeros);
        Bytes joined;
        for (const SymbolRecord* r : {&first, &bridge, &last})
            joined.insert(joined.end(), r->data(), r->data() + r->size());
        EXPECT_EQ(joined, expected) << "cut at subband " << cut;
        EXPECT_EQ(counted, whole_counts) << "cut at subband " << cut;
        const SymbolRecord* const parts[] = {&first, &bridge, &last};
        Bytes coded(600000);
        int coded_n = 0;
        ASSERT_EQ(compress_symbol_records(coded.data(), &coded_n, parts, 3, codes, 600000), 0);
        ASSERT_EQ(coded_n, plain_n) << "cut at subband " << cut;
        EXPECT_EQ(std::memcmp(coded.data(), plain.data(), static_cast<size_t>(plain_n)), 0);
    }
    std::free(codes);
}

} // namespace
