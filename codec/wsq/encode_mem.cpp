// The encoder's entry point: a grey raster in, a complete WSQ file in memory out.
#include <cmath>
#include <cstdlib>

#include "wsq_internal.h"

namespace {

using namespace wsq;

int check_encoder_input(const unsigned char* idata, int w, int h, float r_bitrate) {
    if (idata == nullptr || w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF ||
        static_cast<long long>(w) * h > kWsqMaxPixels) {
        report("ERROR : wsq_encode_mem : image size %d x %d is not supported", w, h);
        return -14;
    }
    if (!std::isfinite(r_bitrate) || r_bitrate <= 0.0f) {
        report("ERROR : wsq_encode_mem : invalid bit rate %f", static_cast<double>(r_bitrate));
        return -14;
    }
    return 0;
}

// Normalizes, decomposes and designs the quantizer; on success *oplane holds the subbands in place,
// in rows *opitch floats apart.
int transform_and_quantize(float** oplane, int* opitch, int* qsize, float* m_shift, float* r_scale,
                           const unsigned char* idata, int w, int h, float r_bitrate) {
    CodecState& s = state();
    const size_t num_pix = static_cast<size_t>(w) * static_cast<size_t>(h);
    const int pitch = plane_pitch(w);
    auto* fdata =
        static_cast<float*>(alloc_big(static_cast<size_t>(pitch) * static_cast<size_t>(h) * sizeof(float)));
    if (fdata == nullptr) {
        report_no_memory("ERROR : wsq_encode_1 : malloc : fdata");
        return -10;
    }
    int ret =
        conv_img_2_flt_ret(fdata, m_shift, r_scale, idata, static_cast<int>(num_pix), s.threads, w, pitch);
    if (ret == 0) {
        build_wsq_trees(s.w_tree, W_TREELEN, s.q_tree, Q_TREELEN, w, h);
        ret = wsq_decompose(fdata, pitch, h, s.w_tree, W_TREELEN, kAnalysisHighpass, 7, kAnalysisLowpass, 9,
                            s.threads);
    }
    if (ret == 0) {
        s.quant_vals.cr = r_bitrate;
        variance(&s.quant_vals, s.q_tree, Q_TREELEN, fdata, pitch, h, s.threads);
        *qsize = design_quantizer_wsq(&s.quant_vals, s.q_tree, fdata, pitch, s.threads);
    }
    if (ret != 0) {
        std::free(fdata);
        return ret;
    }
    *oplane = fdata;
    *opitch = pitch;
    return 0;
}

int write_headers(unsigned char* wsq_data, int alloc, int* len, int w, int h, int ppi, float r_bitrate,
                  const char* comment_text, float m_shift, float r_scale) {
    CodecState& s = state();
    if (int ret = putc_ushort(SOI_WSQ, wsq_data, alloc, len)) return ret;
    if (int ret = putc_nistcom_wsq(comment_text, w, h, 8, ppi, 1, r_bitrate, wsq_data, alloc, len))
        return ret;
    if (int ret = putc_transform_table(kAnalysisLowpass, 9, kAnalysisHighpass, 7, wsq_data, alloc, len))
        return ret;
    if (int ret = putc_quantization_table(&s.quant_vals, wsq_data, alloc, len)) return ret;
    return putc_frame_header_wsq(w, h, m_shift, r_scale, wsq_data, alloc, len);
}

// Where the blocks' subbands start: block b is made of subbands kBlockStart[b] .. kBlockStart[b + 1] - 1.
constexpr int kBlockStart[4] = {0, STRT_SUBBAND_2, STRT_SUBBAND_3, NUM_SUBBANDS};

// The second block is made in two pieces (see BlockPiece).  The last piece starts where the two
// threads' shares should take about as long: a subband costs its coefficients, and about seven times
// as much again for each one expected to be nonzero (a Laplacian guess from its variance and zero
// bin).  Only the sharing depends on it: the symbols are the same wherever the block is cut.
int second_block_split(const quant_params& qv, const subband_rect* q_tree) {
    double cost[NUM_SUBBANDS] = {};
    for (int k = 0; k < NUM_SUBBANDS; k++) {
        if (qv.qbss[k] == 0.0f) continue;
        const double sigma = std::sqrt(static_cast<double>(qv.var[k]));
        const double nonzero = sigma > 0.0 ? std::exp(-std::sqrt(2.0) * qv.qzbs[k] / 2.0 / sigma) : 0.0;
        cost[k] = static_cast<double>(q_tree[k].lx) * q_tree[k].ly * (1.0 + 7.0 * nonzero);
    }
    double first = 0.0, last = 0.0; // the first thread's share, the second's
    for (int k = 0; k < STRT_SUBBAND_2; k++)
        first += cost[k];
    for (int k = STRT_SUBBAND_2; k < NUM_SUBBANDS; k++)
        last += cost[k];
    int best = STRT_SUBBAND_2;
    double best_longer = last > first ? last : first;
    for (int split = STRT_SUBBAND_2 + 1; split <= STRT_SUBBAND_3; split++) {
        first += cost[split - 1];
        last -= cost[split - 1];
        const double longer = last > first ? last : first;
        if (longer < best_longer) {
            best_longer = longer;
            best = split;
        }
    }
    return best;
}

// The kept symbols of a block: one record, or its pieces' records in order.
struct RecordList {
    const SymbolRecord* parts[3] = {};
    int count = 0;
    bool complete() const {
        for (int i = 0; i < count; i++)
            if (!parts[i]->complete()) return false;
        return true;
    }
};

// Codes a block from its symbols when they were kept, else from the plane.
int code_block(unsigned char* outbuf, int* obytes, int block, const float* plane, int width,
               const RecordList& records, const huff_code* codes, int outalloc) {
    CodecState& s = state();
    if (records.complete())
        return compress_symbol_records(outbuf, obytes, records.parts, records.count, codes, outalloc);
    return compress_plane_block(outbuf, obytes, plane, width, &s.quant_vals, s.q_tree, kBlockStart[block],
                                kBlockStart[block + 1], codes, outalloc);
}

// Codes one block straight after its header; a block that does not fit what is left is coded
// apart first, so that it fails with the same answer as it always has.
int write_block(int table_id, int block, const float* plane, int width, const RecordList& records,
                const huff_code* codes, unsigned char* wsq_data, int alloc, int* len) {
    if (int ret = putc_block_header(table_id, wsq_data, alloc, len)) return ret;
    int hsize = 0;
    int ret = code_block(wsq_data + *len, &hsize, block, plane, width, records, codes, alloc - *len);
    if (ret == 0) {
        *len += hsize;
        return 0;
    }
    if (ret != 1) return ret;
    auto* huff_buf = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(alloc)));
    if (huff_buf == nullptr) {
        report_no_memory("ERROR : wsq_encode_1 : malloc : huff_buf");
        return -13;
    }
    ret = code_block(huff_buf, &hsize, block, plane, width, records, codes, alloc);
    if (ret == 1) {
        report("ERROR : compress_block : coded block exceeds the %d-byte buffer", alloc);
        ret = -46;
    }
    if (ret == 0) ret = putc_bytes(huff_buf, hsize, wsq_data, alloc, len);
    std::free(huff_buf);
    return ret;
}

// The symbols of the three blocks, made as their subbands are quantized, counted for their tables
// (block 0 under table 0, blocks 1 and 2 under table 1) and kept for the coding where they fit a
// modest budget shared by them all (a sample print at 2.25 bits a pixel keeps about 0.47 bytes a
// pixel, the card 0.28).  The second block is made in two pieces, so that with two threads one
// does the first block and the first piece while the other does the last piece and the third
// block (two thirds of the coefficients, but mostly long zero runs).
struct BlockSymbols {
    int* counts[2] = {nullptr, nullptr};
    RecordPool pool;
    SymbolRecord records[3];
    SymbolRecord bridge, last_piece; // of the second block, after its first piece in records[1]
    explicit BlockSymbols(size_t budget)
        : pool(budget), records{SymbolRecord(&pool), SymbolRecord(&pool), SymbolRecord(&pool)}, bridge(&pool),
          last_piece(&pool) {}
    ~BlockSymbols() {
        std::free(counts[0]);
        std::free(counts[1]);
    }
    BlockSymbols(const BlockSymbols&) = delete;
    BlockSymbols& operator=(const BlockSymbols&) = delete;

    RecordList list(int block) const {
        RecordList l;
        l.parts[l.count++] = &records[block];
        if (block == 1) {
            l.parts[l.count++] = &bridge;
            l.parts[l.count++] = &last_piece;
        }
        return l;
    }
};

int count_blocks(BlockSymbols* b, float* plane, int width) {
    CodecState& s = state();
    // what the second thread counts, apart at first: the last piece of the second block, the third block
    int* apart[2] = {static_cast<int*>(std::calloc(MAX_HUFFCOUNTS_WSQ + 1, sizeof(int))),
                     static_cast<int*>(std::calloc(MAX_HUFFCOUNTS_WSQ + 1, sizeof(int)))};
    for (int*& counts : b->counts) {
        counts = static_cast<int*>(std::calloc(MAX_HUFFCOUNTS_WSQ + 1, sizeof(int)));
        if (counts != nullptr) counts[MAX_HUFFCOUNTS_WSQ] = 1; // the reserved symbol
    }
    if (apart[0] == nullptr || apart[1] == nullptr || b->counts[0] == nullptr || b->counts[1] == nullptr) {
        std::free(apart[0]);
        std::free(apart[1]);
        report_no_memory("ERROR : count_block : calloc : counts");
        return -48;
    }
    PieceEnds first, last;
    const int cut = second_block_split(s.quant_vals, s.q_tree);
    split_work(s.threads, [&](int part, int parts) {
        if (parts == 1 || part == 0) {
            quantize_and_record_symbols(b->counts[0], &b->records[0], plane, width, &s.quant_vals, s.q_tree,
                                        kBlockStart[0], kBlockStart[1]);
            quantize_and_record_symbols(b->counts[1], &b->records[1], plane, width, &s.quant_vals, s.q_tree,
                                        kBlockStart[1], cut, BlockPiece::First, &first);
        }
        if (parts == 1 || part == 1) {
            quantize_and_record_symbols(apart[0], &b->last_piece, plane, width, &s.quant_vals, s.q_tree, cut,
                                        kBlockStart[2], BlockPiece::Last, &last);
            quantize_and_record_symbols(apart[1], &b->records[2], plane, width, &s.quant_vals, s.q_tree,
                                        kBlockStart[2], kBlockStart[3]);
        }
    });
    bridge_symbols(b->counts[1], &b->bridge, first.open_run, last.held_zeros);
    for (const int* counts : apart)
        for (int symbol = 0; symbol <= MAX_HUFFCOUNTS_WSQ; symbol++)
            b->counts[1][symbol] += counts[symbol];
    std::free(apart[0]);
    std::free(apart[1]);
    return 0;
}

// A Huffman table built from counts (consumed): the codes of its symbols, and its segment's lists.
struct CodeTable {
    huff_code* codes = nullptr;
    unsigned char* bits = nullptr;
    unsigned char* values = nullptr;
    CodeTable() = default;
    CodeTable(const CodeTable&) = delete;
    CodeTable& operator=(const CodeTable&) = delete;
    ~CodeTable() {
        std::free(codes);
        std::free(bits);
        std::free(values);
    }
    int build(int** counts) {
        int* table_counts = *counts;
        *counts = nullptr;
        return hufftable_from_counts(&codes, &bits, &values, table_counts);
    }
    int put(int table_id, unsigned char* wsq_data, int alloc, int* len) const {
        return putc_huffman_table(DHT_WSQ, static_cast<unsigned char>(table_id), bits, values, wsq_data,
                                  alloc, len);
    }
};

// Writes one DHT segment built from the given blocks' counts (consumed), then each block coded with it.
int write_table_and_blocks(int table_id, int first_block, int nblocks, int** counts, const BlockSymbols& b,
                           const float* plane, int width, unsigned char* wsq_data, int alloc, int* len) {
    CodeTable table;
    if (int ret = table.build(counts)) return ret;
    int ret = table.put(table_id, wsq_data, alloc, len);
    for (int block = first_block; ret == 0 && block < first_block + nblocks; block++)
        ret = write_block(table_id, block, plane, width, b.list(block), table.codes, wsq_data, alloc, len);
    return ret;
}

// A block coded apart, into a buffer of its own (while another thread codes others).
struct CodedApart {
    unsigned char* bytes = nullptr;
    int size = 0;
    int status = -1; // 0 once coded
    CodedApart() = default;
    CodedApart(const CodedApart&) = delete;
    CodedApart& operator=(const CodedApart&) = delete;
    ~CodedApart() { std::free(bytes); }

    // A symbol's code has at most 16 bits and its extra bits come from the record's own bytes, so
    // the block takes at most two bytes for each byte of its record before stuffing; where
    // stuffing needs more, or the room cannot be had, the block is left to be coded in place.
    void code(const RecordList& records, const huff_code* codes, int limit) {
        QuietDiagnostics quiet; // a failure here is met again, and told, when the block is coded in place
        long long most = 64;
        for (int i = 0; i < records.count; i++)
            most += 2 * static_cast<long long>(records.parts[i]->size());
        if (most > limit) most = limit;
        bytes = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(most)));
        if (bytes != nullptr)
            status = compress_symbol_records(bytes, &size, records.parts, records.count, codes,
                                             static_cast<int>(most));
    }

    // Writes the block (header and bytes) where it was coded apart, else codes it in place.
    int put(int table_id, int block, const RecordList& records, const huff_code* codes,
            unsigned char* wsq_data, int alloc, int* len) const {
        // the block header takes 5 bytes
        if (status != 0 || size > alloc - *len - 5)
            return write_block(table_id, block, nullptr, 0, records, codes, wsq_data, alloc, len);
        if (int header = putc_block_header(table_id, wsq_data, alloc, len)) return header;
        return putc_bytes(bytes, size, wsq_data, alloc, len);
    }
};

// The tables and blocks with two threads, every block's symbols kept: the second thread codes the
// second block apart while this one writes the first table and block and codes the third apart
// (about the same share: the first block is dense, the other two long runs), then the rest is
// joined.  The same bytes as write_table_and_blocks twice; a block that could not be coded apart
// (or does not fit what is left) is coded in place as there.
int write_tables_and_blocks_beside(BlockSymbols* b, unsigned char* wsq_data, int alloc, int* len) {
    CodeTable tables[2];
    if (int ret = tables[0].build(&b->counts[0])) return ret;
    if (int ret = tables[1].build(&b->counts[1])) return ret;
    CodedApart second, third;
    int ret = 0;
    split_work(2, [&](int part, int parts) {
        if (part == 1 || parts == 1) second.code(b->list(1), tables[1].codes, alloc);
        if (part != 0) return;
        ret = tables[0].put(0, wsq_data, alloc, len);
        if (ret == 0) ret = write_block(0, 0, nullptr, 0, b->list(0), tables[0].codes, wsq_data, alloc, len);
        if (ret == 0) third.code(b->list(2), tables[1].codes, alloc);
    });
    if (ret == 0) ret = tables[1].put(1, wsq_data, alloc, len);
    if (ret == 0) ret = second.put(1, 1, b->list(1), tables[1].codes, wsq_data, alloc, len);
    if (ret == 0) ret = third.put(1, 2, b->list(2), tables[1].codes, wsq_data, alloc, len);
    return ret;
}

int encode(unsigned char** odata, int* olen, float r_bitrate, const unsigned char* idata, int w, int h,
           int ppi, const char* comment_text) {
    CodecState& s = state();
    float* plane = nullptr;
    int qsize = 0;
    float m_shift = 0.0f, r_scale = 0.0f;
    int pitch = w;
    if (int ret = transform_and_quantize(&plane, &pitch, &qsize, &m_shift, &r_scale, idata, w, h, r_bitrate))
        return ret;

    int sizes[3];
    quant_block_sizes(&sizes[0], &sizes[1], &sizes[2], &s.quant_vals, s.w_tree, W_TREELEN, s.q_tree,
                      Q_TREELEN);
    if (sizes[0] + sizes[1] + sizes[2] != qsize) {
        std::free(plane);
        report("ERROR : wsq_encode_1 : problem w/quantization block sizes");
        return -11;
    }

    const int alloc = w * h;
    auto* wsq_data = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(alloc)));
    if (wsq_data == nullptr) {
        std::free(plane);
        report_no_memory("ERROR : wsq_encode_1 : malloc : wsq_data");
        return -12;
    }
    int len = 0;
    BlockSymbols symbols(static_cast<size_t>(alloc) / 8 * 5); // three records: 5/8 byte a pixel in all
    int ret = write_headers(wsq_data, alloc, &len, w, h, ppi, r_bitrate, comment_text, m_shift, r_scale);
    if (ret == 0) ret = count_blocks(&symbols, plane, pitch);
    const bool all_kept =
        symbols.list(0).complete() && symbols.list(1).complete() && symbols.list(2).complete();
    if (all_kept) { // the plane is not read again
        std::free(plane);
        plane = nullptr;
    }
    if (ret == 0 && s.threads > 1 && all_kept) {
        ret = write_tables_and_blocks_beside(&symbols, wsq_data, alloc, &len);
    } else {
        if (ret == 0)
            ret = write_table_and_blocks(0, 0, 1, &symbols.counts[0], symbols, plane, pitch, wsq_data, alloc,
                                         &len);
        if (ret == 0)
            ret = write_table_and_blocks(1, 1, 2, &symbols.counts[1], symbols, plane, pitch, wsq_data, alloc,
                                         &len);
    }
    if (ret == 0) ret = putc_ushort(EOI_WSQ, wsq_data, alloc, &len);
    std::free(plane);
    if (ret != 0) {
        std::free(wsq_data);
        return ret;
    }
    *odata = wsq_data;
    *olen = len;
    return 0;
}

} // namespace

int wsq_encode_mem(unsigned char** odata, int* olen, float r_bitrate, const unsigned char* idata, int w,
                   int h, int /*d*/, int ppi, const char* comment_text) {
    state().debugwsq = 0;
    state().out_of_memory = false;
    if (int ret = check_encoder_input(idata, w, h, r_bitrate)) return ret;
    return encode(odata, olen, r_bitrate, idata, w, h, ppi, comment_text);
}
