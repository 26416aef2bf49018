// WSQ decoding: tables and frame header, entropy decoding of the coefficient blocks,
// de-quantization, wavelet synthesis and conversion back to 8-bit pixels.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "wsq_internal.h"

namespace wsq {

void free_wsq_decoder_resources() {
    CodecState& s = state();
    std::free(s.dtt_table.lofilt);
    std::free(s.dtt_table.hifilt);
    s.dtt_table.lofilt = s.dtt_table.hifilt = nullptr;
    s.dtt_table.lodef = s.dtt_table.hidef = 0;
}

void init_wsq_decoder_resources() {
    free_wsq_decoder_resources();
    state().dqt_table.dqt_def = 0;
}

// ---- Bits ----------------------------------------------------------------------------------

int getc_nextbits_wsq(unsigned short* obits, unsigned short* marker, const unsigned char** cbufptr,
                      const unsigned char* ebufptr, int* bit_count, int bits_req) {
    CodecState& s = state();
    unsigned int result = 0;
    int needed = bits_req;
    while (needed > 0) {
        if (*bit_count == 0) {
            if (int ret = getc_byte(&s.bit_code, cbufptr, ebufptr)) return ret;
            *bit_count = 8;
            if (s.bit_code == 0xFF) {
                if (int ret = getc_byte(&s.bit_code2, cbufptr, ebufptr)) return ret;
                if (s.bit_code2 != 0x00) {
                    // A marker can only stand where a single bit (the start of a code) is wanted.
                    if (bits_req == 1 && needed == 1) {
                        *marker = static_cast<unsigned short>(0xFF00 | s.bit_code2);
                        *obits = 0;
                        return 0;
                    }
                    report("ERROR: getc_nextbits_wsq : No stuffed zeros");
                    return -41;
                }
            }
        }
        const int take = needed < *bit_count ? needed : *bit_count;
        const unsigned int bits =
            (static_cast<unsigned int>(s.bit_code) >> (*bit_count - take)) & ((1u << take) - 1u);
        result = (result << take) | bits;
        *bit_count -= take;
        needed -= take;
    }
    *obits = static_cast<unsigned short>(result);
    return 0;
}

int decode_data_mem(int* onodeptr, const int* mincode, const int* maxcode, const int* valptr,
                    const unsigned char* huffvalues, const unsigned char** cbufptr,
                    const unsigned char* ebufptr, int* bit_count, unsigned short* marker) {
    state().debugwsq = 0;
    unsigned short bit;
    if (int ret = getc_nextbits_wsq(&bit, marker, cbufptr, ebufptr, bit_count, 1)) return ret;
    if (*marker != 0) {
        *onodeptr = -1;
        return 0;
    }
    unsigned short code = bit;
    int length = 1;
    while (static_cast<int>(code) > maxcode[length]) {
        if (length == MAX_HUFFBITS) {
            report("ERROR : decode_data_mem : no Huffman code of 16 bits or fewer matches the data. "
                   "Encoded data appears corrupt or non-standard.");
            return -51;
        }
        if (int ret = getc_nextbits_wsq(&bit, marker, cbufptr, ebufptr, bit_count, 1)) return ret;
        if (*marker != 0) {
            *onodeptr = -1;
            return 0;
        }
        code = static_cast<unsigned short>((code << 1) + bit);
        length++;
    }
    const int index = valptr[length] + static_cast<int>(code) - mincode[length];
    if (index < 0 || index > MAX_HUFFCOUNTS_WSQ) {
        report("ERROR : decode_data_mem : Huffman code outside its table. "
               "Encoded data appears corrupt or non-standard.");
        return -51;
    }
    *onodeptr = huffvalues[index];
    return 0;
}

// ---- Entropy decoding --------------------------------------------------------------------------

namespace {

int overflow_failure(int which) {
    report("ERROR : huffman_decode_data_mem [%d]: Decoded data extends past image buffer. "
           "Encoded data appears corrupt or non-standard.",
           which);
    std::fflush(stderr);
    return -51;
}

struct DecodeTables {
    int maxcode[MAX_HUFFBITS + 1];
    int mincode[MAX_HUFFBITS + 1];
    int valptr[MAX_HUFFBITS + 1];
    const unsigned char* values = nullptr;
};

int load_block_table(DecodeTables* t, const huff_table_slot* dht, int table_id) {
    if (table_id >= MAX_DHT_TABLES || dht[table_id].tabdef == 0) {
        report("ERROR : huffman_decode_data_mem : huffman table {%d} undefined.", table_id);
        return -51;
    }
    huff_code* codes = nullptr;
    int last_size = 0;
    if (int ret = build_huffsizes(&codes, &last_size, dht[table_id].huffbits, MAX_HUFFCOUNTS_WSQ)) return ret;
    build_huffcodes(codes);
    (void)check_huffcodes_wsq(codes, last_size); // an all-ones code is tolerated when reading
    gen_decode_table(codes, t->maxcode, t->mincode, t->valptr, dht[table_id].huffbits);
    std::free(codes);
    t->values = dht[table_id].huffvalues;
    return 0;
}

// The bit-by-bit source: every bit goes through getc_nextbits_wsq, exactly as the format describes
// the reading.  Kept as the reference the fast source is checked against.
class BitwiseSource {
  public:
    BitwiseSource(const unsigned char** cbufptr, const unsigned char* ebufptr)
        : cbufptr_(cbufptr), end_(ebufptr) {}
    void start_block(const DecodeTables* t) {
        tables_ = t;
        bit_count_ = 0;
    }
    int symbol(int* sym, unsigned short* marker) {
        return decode_data_mem(sym, tables_->mincode, tables_->maxcode, tables_->valptr, tables_->values,
                               cbufptr_, end_, &bit_count_, marker);
    }
    int bits(unsigned short* out, int n, unsigned short* marker) {
        return getc_nextbits_wsq(out, marker, cbufptr_, end_, &bit_count_, n);
    }
    static constexpr bool kTakesRuns = false;

  private:
    const unsigned char** cbufptr_;
    const unsigned char* end_;
    const DecodeTables* tables_ = nullptr;
    int bit_count_ = 0;
};

// The fast source: coded bytes are unstuffed ahead into a 64-bit window, and codes of up to ten
// bits are looked up in one step.  Reading never runs ahead over a marker: the window is refilled
// only up to the next 0xFF that is not followed by a stuffed zero, so a marker, the end of the
// data and every error are met exactly where the bitwise reading meets them.
class WindowSource {
  public:
    WindowSource(const unsigned char** cbufptr, const unsigned char* ebufptr)
        : cbufptr_(cbufptr), end_(ebufptr) {}

    void start_block(const DecodeTables* t) {
        tables_ = t;
        window_ = 0;
        nbits_ = 0;
        build_lookup();
    }

    [[gnu::always_inline]] int symbol(int* sym, unsigned short* marker) {
        refill();
        if (nbits_ >= MAX_HUFFBITS) {
            const Lookup e = lookup_[window_ >> (64 - kLookupBits)];
            if (e.length != 0) {
                consume(e.length);
                *sym = e.symbol;
                return 0;
            }
            // Longer codes: walk the lengths on the bits already in the window.
            unsigned code = static_cast<unsigned>(window_ >> 63);
            int length = 1;
            while (static_cast<int>(code) > tables_->maxcode[length]) {
                if (length == MAX_HUFFBITS) return no_code();
                length++;
                code = static_cast<unsigned>(window_ >> (64 - length));
            }
            consume(length);
            return finish(length, code, sym);
        }
        // Near a marker or the end of the data: one bit at a time, as the format reads.
        unsigned short bit;
        if (int ret = next_bit(&bit, marker, true)) return ret;
        if (*marker != 0) {
            *sym = -1;
            return 0;
        }
        unsigned code = bit;
        int length = 1;
        while (static_cast<int>(code) > tables_->maxcode[length]) {
            if (length == MAX_HUFFBITS) return no_code();
            if (int ret = next_bit(&bit, marker, true)) return ret;
            if (*marker != 0) {
                *sym = -1;
                return 0;
            }
            code = (code << 1) | bit;
            length++;
        }
        return finish(length, code, sym);
    }

    // Symbols read by the lookup for as long as take(symbol) accepts them (false leaves that symbol
    // unread, for symbol()), with the window held in registers and topped up as symbol() does.
    static constexpr bool kTakesRuns = true;
    template <typename Take> [[gnu::always_inline]] void take_while(Take&& take) {
        uint64_t window = window_;
        int nbits = nbits_;
        const Lookup* const lookup = lookup_;
        for (;;) {
            if (nbits < 32) {
                window_ = window;
                nbits_ = nbits;
                refill();
                window = window_;
                nbits = nbits_;
                if (nbits < MAX_HUFFBITS) return;
            }
            const Lookup e = lookup[window >> (64 - kLookupBits)];
            if (e.length == 0 || !take(static_cast<int>(e.symbol))) break;
            window <<= e.length; // at most ten
            nbits -= e.length;
        }
        window_ = window;
        nbits_ = nbits;
    }

    int bits(unsigned short* out, int n, unsigned short* marker) {
        refill();
        if (nbits_ >= n) {
            *out = static_cast<unsigned short>(window_ >> (64 - n));
            consume(n);
            return 0;
        }
        unsigned value = 0;
        for (int i = 0; i < n; i++) {
            unsigned short bit;
            if (int ret = next_bit(&bit, marker, false)) return ret;
            value = (value << 1) | bit;
        }
        *out = static_cast<unsigned short>(value);
        return 0;
    }

  private:
    struct Lookup {
        unsigned char length = 0; // 0: no code of ten bits or fewer starts with these bits
        unsigned char symbol = 0;
    };

    // Entry p holds the first length L (up to ten) whose code (the top L bits of p) is at most
    // the table's largest code of that length.  The prefixes that some length takes are those below
    // (largest code + 1) << (10 - L), so the lengths in turn take a growing run of prefixes from 0.
    void build_lookup() {
        int filled = 0; // prefixes 0 .. filled - 1 have their entry
        for (int length = 1; length <= kLookupBits; length++) {
            const int shift = kLookupBits - length;
            const long long below = (static_cast<long long>(tables_->maxcode[length]) + 1) << shift;
            const int upto = below < kLookupSize ? static_cast<int>(below) : kLookupSize;
            for (; filled < upto; filled++) {
                const int code = filled >> shift;
                const int index = tables_->valptr[length] + code - tables_->mincode[length];
                // otherwise the walk reports it
                lookup_[filled] = index >= 0 && index <= MAX_HUFFCOUNTS_WSQ
                                      ? Lookup{static_cast<unsigned char>(length), tables_->values[index]}
                                      : Lookup{};
            }
        }
        for (; filled < kLookupSize; filled++)
            lookup_[filled] = Lookup{};
    }

    void consume(int n) {
        window_ = n == 64 ? 0 : window_ << n;
        nbits_ -= n;
    }

    // Unstuffs whole bytes into the window while there is room, stopping before a marker.
    [[gnu::always_inline]] void refill() {
        if (nbits_ >= 32) return; // enough for any code with its extra bits: top up in bulk later
        const unsigned char* p = *cbufptr_;
        if (nbits_ <= 56 && end_ - p >= 8) {
            // Eight bytes at once when none of them is 0xFF (no stuffing, no marker among them).
            uint64_t chunk;
            std::memcpy(&chunk, p, sizeof chunk);
            const uint64_t inverted = ~chunk;
            if (((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull) == 0) {
                const int bytes = (64 - nbits_) / 8;
                const int kept = nbits_ + 8 * bytes; // the window's valid bits afterwards
                const uint64_t incoming = __builtin_bswap64(chunk) >> nbits_;
                window_ |= kept == 64 ? incoming : incoming & ~(~0ull >> kept);
                nbits_ = kept;
                *cbufptr_ = p + bytes;
                return;
            }
        }
        while (nbits_ <= 56 && p < end_) {
            if (*p == 0xFF) {
                if (end_ - p < 2 || p[1] != 0x00) break;
                window_ |= static_cast<uint64_t>(0xFF) << (56 - nbits_);
                p += 2;
            } else {
                window_ |= static_cast<uint64_t>(*p) << (56 - nbits_);
                p += 1;
            }
            nbits_ += 8;
        }
        *cbufptr_ = p;
    }

    // One bit when the window is empty or short; a marker can only stand where a code may start or
    // continue (one bit wanted), anywhere else it is an error.
    int next_bit(unsigned short* bit, unsigned short* marker, bool marker_allowed) {
        if (nbits_ == 0) {
            unsigned char byte;
            if (int ret = getc_byte(&byte, cbufptr_, end_)) return ret;
            if (byte == 0xFF) {
                unsigned char next;
                if (int ret = getc_byte(&next, cbufptr_, end_)) return ret;
                if (next != 0x00) {
                    if (marker_allowed) {
                        *marker = static_cast<unsigned short>(0xFF00 | next);
                        *bit = 0;
                        return 0;
                    }
                    report("ERROR: getc_nextbits_wsq : No stuffed zeros");
                    return -41;
                }
            }
            window_ = static_cast<uint64_t>(byte) << 56;
            nbits_ = 8;
        }
        *bit = static_cast<unsigned short>(window_ >> 63);
        consume(1);
        return 0;
    }

    int finish(int length, unsigned code, int* sym) {
        const int index = tables_->valptr[length] + static_cast<int>(code) - tables_->mincode[length];
        if (index < 0 || index > MAX_HUFFCOUNTS_WSQ) {
            report("ERROR : decode_data_mem : Huffman code outside its table. "
                   "Encoded data appears corrupt or non-standard.");
            return -51;
        }
        *sym = tables_->values[index];
        return 0;
    }

    static int no_code() {
        report("ERROR : decode_data_mem : no Huffman code of 16 bits or fewer matches the data. "
               "Encoded data appears corrupt or non-standard.");
        return -51;
    }

    const unsigned char** cbufptr_;
    const unsigned char* end_;
    const DecodeTables* tables_ = nullptr;
    uint64_t window_ = 0; // unread bits, most significant first
    int nbits_ = 0;
    static constexpr int kLookupBits = 10; // most codes of a print's tables are this long or shorter
    static constexpr int kLookupSize = 1 << kLookupBits;
    Lookup lookup_[kLookupSize];
};

// Where decoded coefficients go: into a buffer in coding order, as the format lists them.
struct CodingOrder {
    int* ip;
    bool start(const quant_table&) { return true; }
    bool tables_may_change() const { return true; }
    void value(long long i, int v) { ip[i] = v; }
    static constexpr bool kTakesRuns = false;
    struct Cursor {};
    bool cursor(long long, Cursor*) { return false; }
    void leave(const Cursor&) {}
};

// Returned by decode_blocks when its sink cannot follow the file (see PlaneSink).
constexpr int kDecodeAgain = 1;

// The picture the blocks fill: its size and subband layout.
struct PlaneShape {
    int width, height;
    const subband_rect* q_tree;
    int pitch; // floats from one row of the plane to the next
};

// Where a run of decode_blocks begins: the coefficients and blocks before it.  With only_first it
// stops at the marker after its first block.
struct BlockRun {
    long long count = 0;
    int blocks = 0;
    bool only_first = false;
};

// Decodes the blocks from the first block header to EOI (or, for a run that starts later, from
// its own first block header) with either bit source; *end_count is the coefficients counted.
// The source reads through the same cursor; it only holds bytes ahead while inside a block.
template <typename Source, typename Sink>
int decode_blocks(Source& src, Sink& sink, transform_table* dtt, quant_table* dqt, huff_table_slot* dht,
                  const unsigned char** cbufptr, const unsigned char* ebufptr, const PlaneShape& shape,
                  BlockRun from = {}, long long* end_count = nullptr) {
    const long long capacity = static_cast<long long>(shape.width) * shape.height;
    long long limit = capacity;
    bool limit_adjusted = false;
    long long count = from.count;
    int blocks = from.blocks;
    DecodeTables tables;

    unsigned short marker;
    if (int ret = getc_marker_wsq(&marker, TBLS_N_SOB, cbufptr, ebufptr)) return ret;

    while (marker != EOI_WSQ) {
        if (marker != 0) {
            if (from.only_first && blocks > from.blocks) break;
            blocks++;
            while (marker != SOB_WSQ) {
                if (marker == DQT_WSQ && blocks > 1 && !sink.tables_may_change()) return kDecodeAgain;
                if (int ret = getc_table_wsq(marker, dtt, dqt, dht, cbufptr, ebufptr)) return ret;
                if (int ret = getc_marker_wsq(&marker, TBLS_N_SOB, cbufptr, ebufptr)) return ret;
            }
            if (dqt->dqt_def && !limit_adjusted) {
                for (int k = 0; k < MAX_SUBBANDS; k++)
                    if (dqt->q_bin[k] == 0.0f)
                        limit -= static_cast<long long>(shape.q_tree[k].lx) * shape.q_tree[k].ly;
                limit_adjusted = true;
            }
            if (blocks == 1 && !sink.start(*dqt)) return kDecodeAgain;
            unsigned char table_id;
            if (int ret = getc_block_header(&table_id, cbufptr, ebufptr)) return ret;
            if (int ret = load_block_table(&tables, dht, table_id)) return ret;
            src.start_block(&tables);
            marker = 0;
        }

        if constexpr (Source::kTakesRuns && Sink::kTakesRuns) {
            // The common symbols in a tight loop: runs, and small values that land in the subband
            // being filled; anything else is left to the steps below, which check and report.
            typename Sink::Cursor at{};
            const bool in_band = sink.cursor(count, &at);
            src.take_while([&](int sym) {
                if (count > limit) return false;
                if (sym >= 1 && sym <= MAX_HUFFZRUN) {
                    if (count + sym > limit) return false;
                    count += sym;
                    return true;
                }
                if (sym < 107 || sym > 254 || count >= capacity) return false;
                const int v = sym - 180;
                if (v == 0) {
                    count++;
                    return true;
                }
                if (!in_band || count < at.start || count >= at.end || v < -at.table || v > at.table)
                    return false;
                while (count >= at.row_end) {
                    at.row_end += at.lx;
                    at.row += at.pitch;
                }
                at.row[count - (at.row_end - at.lx)] = at.small[v];
                count++;
                return true;
            });
            if (in_band) sink.leave(at);
        }

        int symbol;
        if (int ret = src.symbol(&symbol, &marker)) return ret;

        if (symbol == -1) {
            if (marker == COM_WSQ && blocks == 3) {
                while (marker == COM_WSQ) {
                    unsigned char* comment = nullptr;
                    if (int ret = getc_comment(&comment, cbufptr, ebufptr)) return ret;
                    std::free(comment);
                    if (int ret = getc_marker_wsq(&marker, ANY_WSQ, cbufptr, ebufptr)) return ret;
                }
            }
            continue;
        }

        if (count > limit) return overflow_failure(1);

        if (symbol >= 1 && symbol <= MAX_HUFFZRUN) {
            if (count + symbol > limit) return overflow_failure(2);
            count += symbol; // the buffer starts zeroed
            continue;
        }
        if (symbol == 105 || symbol == 106) {
            unsigned short run;
            if (int ret = src.bits(&run, symbol == 105 ? 8 : 16, &marker)) return ret;
            if (count + run > limit) return overflow_failure(symbol == 105 ? 3 : 4);
            count += run;
            continue;
        }

        int value;
        if (symbol >= 101 && symbol <= 104) {
            unsigned short magnitude;
            if (int ret = src.bits(&magnitude, symbol <= 102 ? 8 : 16, &marker)) return ret;
            value = (symbol == 101 || symbol == 103) ? magnitude : -static_cast<int>(magnitude);
        } else if (symbol >= 107 && symbol <= 254) {
            value = symbol - 180;
        } else {
            report("ERROR: huffman_decode_data_mem : Invalid code %d (%x).", symbol, symbol);
            return -52;
        }
        if (count >= capacity) return overflow_failure(1);
        sink.value(count++, value);
    }
    if (end_count != nullptr) *end_count = count;
    return 0;
}

PlaneShape shape_of(const CodecState& s) {
    return PlaneShape{s.frm_header_wsq.width, s.frm_header_wsq.height, s.q_tree, s.frm_header_wsq.width};
}

} // namespace

int huffman_decode_data_mem(int* ip, transform_table* dtt, quant_table* dqt, huff_table_slot* dht,
                            const unsigned char** cbufptr, const unsigned char* ebufptr) {
    WindowSource src(cbufptr, ebufptr);
    CodingOrder sink{ip};
    return decode_blocks(src, sink, dtt, dqt, dht, cbufptr, ebufptr, shape_of(state()));
}

int huffman_decode_data_mem_bitwise(int* ip, transform_table* dtt, quant_table* dqt, huff_table_slot* dht,
                                    const unsigned char** cbufptr, const unsigned char* ebufptr) {
    BitwiseSource src(cbufptr, ebufptr);
    CodingOrder sink{ip};
    return decode_blocks(src, sink, dtt, dqt, dht, cbufptr, ebufptr, shape_of(state()));
}

namespace {

// The dequantized value of coefficient v in a subband, in extended precision rounded once.
float dequantized(int v, long double Q, long double C, long double halfZ) {
    if (v > 0) return static_cast<float>(Q * (static_cast<long double>(v) - C) + halfZ);
    return static_cast<float>(Q * (static_cast<long double>(v) + C) - halfZ);
}

// Decoded coefficients dequantized straight into their place in the plane.  The plane comes
// uninitialized: each subband is cleared when the decoding reaches it (while it is about to be
// written anyway), the uncoded ones at the start, and whatever the data never reached at the end.
// It follows the subband layout of the quantization table in force at the first block; a file that
// has none then, or brings another one later, is decoded again through the coding-order buffer.
// A sink may be limited to the coefficients from..to - 1 (whole subbands), so that two threads can
// fill the plane at once; it then leaves every other part of the plane alone.
class PlaneSink {
  public:
    static constexpr long long kAll = -1;

    PlaneSink(float* plane, const PlaneShape& shape, long long from = 0, long long to = kAll)
        : plane_(plane), pitch_(shape.pitch), height_(shape.height), q_tree_(shape.q_tree), from_(from),
          to_(to) {}

    bool start(const quant_table& dqt) {
        if (dqt.dqt_def != 1) return false;
        started_ = true;
        long long at = 0;
        for (int k = 0; k < Q_TREELEN; k++) {
            const subband_rect& r = q_tree_[k];
            if (k >= NUM_SUBBANDS || dqt.q_bin[k] == 0.0f) {
                if (from_ == 0) clear(r); // uncoded: left to the sink of the first blocks
                continue;
            }
            const long long size = static_cast<long long>(r.lx) * r.ly;
            if (at < from_ || (to_ != kAll && at >= to_)) {
                at += size;
                continue;
            }
            Band& b = bands_[count_++];
            b.rect = r;
            b.start = at;
            at += size;
            b.end = at;
            b.lx = r.lx;
            b.origin =
                plane_ + static_cast<size_t>(r.y) * static_cast<size_t>(pitch_) + static_cast<size_t>(r.x);
            b.Q = dqt.q_bin[k];
            b.C = dqt.bin_center;
            b.halfZ = static_cast<long double>(dqt.z_bin[k]) / 2.0L;
            b.small[kTable] = 0.0f;
            for (int v = 1; v <= kTable; v++) {
                // -v comes out as the mirror of v (every step rounds symmetrically), but for the
                // sign of a zero and the bits of a NaN: those are worked out
                const float up = dequantized(v, b.Q, b.C, b.halfZ);
                b.small[kTable + v] = up;
                b.small[kTable - v] =
                    up != 0.0f && std::isfinite(up) ? -up : dequantized(-v, b.Q, b.C, b.halfZ);
            }
        }
        if (count_ > 0) enter(0);
        return true;
    }
    bool tables_may_change() const { return false; }

    // The subband being filled, for a run of values placed as value() places them: where its rows
    // are and its table of small values (small[v] for |v| <= table).
    static constexpr bool kTakesRuns = true;
    struct Cursor {
        float* row;
        long long row_end, start, end;
        int lx, table;
        std::ptrdiff_t pitch;
        const float* small;
    };
    // False when no subband has been entered and cleared for values from i on.
    bool cursor(long long i, Cursor* c) const {
        if (current_ >= count_ || cleared_ <= current_ || i >= bands_[current_].end) return false;
        const Band& b = bands_[current_];
        *c = Cursor{row_, row_end_, b.start, b.end, b.lx, kTable, pitch_, b.small + kTable};
        return true;
    }
    void leave(const Cursor& c) {
        row_ = c.row;
        row_end_ = c.row_end;
    }

    void value(long long i, int v) {
        if (v == 0) return;
        if (current_ < count_ && i >= bands_[current_].end) {
            while (current_ < count_ && i >= bands_[current_].end)
                current_++;
            if (current_ < count_) enter(current_);
        }
        // past the coded subbands (not part of the picture), or outside this sink's share
        if (current_ == count_ || i < bands_[current_].start) return;
        while (cleared_ <= current_)
            clear(bands_[cleared_++].rect);
        const Band& b = bands_[current_];
        // the coefficients come in order: step down the band's rows (no division per value)
        while (i >= row_end_) {
            row_end_ += b.lx;
            row_ += pitch_;
        }
        float* at = row_ + (i - (row_end_ - b.lx));
        *at = (v >= -kTable && v <= kTable) ? b.small[v + kTable] : dequantized(v, b.Q, b.C, b.halfZ);
    }

    // After the last block: clears the subbands that got no value (all of them without a block).
    void finish() {
        if (!started_) {
            std::memset(plane_, 0,
                        sizeof(float) * static_cast<size_t>(pitch_) * static_cast<size_t>(height_));
            return;
        }
        while (cleared_ < count_)
            clear(bands_[cleared_++].rect);
    }

  private:
    // Puts the row cursor at the first row of band k.
    void enter(int k) {
        row_ = bands_[k].origin;
        row_end_ = bands_[k].start + bands_[k].lx;
    }

    void clear(const subband_rect& r) {
        clear_rect(plane_ + static_cast<size_t>(r.y) * static_cast<size_t>(pitch_) + static_cast<size_t>(r.x),
                   pitch_, r.lx, r.ly);
    }

    static constexpr int kTable = 31; // most coefficients are small: their values once per subband
    struct Band {
        subband_rect rect;
        long long start, end;
        int lx;
        float* origin;
        long double Q, C, halfZ;
        float small[2 * kTable + 1];
    };
    float* plane_;
    int pitch_, height_;
    const subband_rect* q_tree_;
    long long from_, to_;
    Band bands_[NUM_SUBBANDS];
    int count_ = 0;
    int current_ = 0;
    int cleared_ = 0; // bands_[0 .. cleared_ - 1] have been cleared
    bool started_ = false;
    float* row_ = nullptr;  // the current band's row that holds coefficients up to row_end_
    long long row_end_ = 0; // (exclusive)
};

// Where a later block starts, found ahead so that another run of decoding can begin there: its
// marker, the Huffman tables in force there, and the coefficients before it (those of the
// subbands an encoder puts in the blocks before).
struct BlockStart {
    const unsigned char* at = nullptr;
    huff_table_slot dht[MAX_DHT_TABLES];
    long long count = 0;
};

struct LaterBlocks {
    quant_table dqt;
    BlockStart second, third; // third.at stays null when the file has no third block
};

// Reads the table and comment segments up to a block's marker.  Only Huffman tables may come
// (into dht); any other table makes the file one for the plain route.
bool skip_to_block(const unsigned char** p, const unsigned char* end, huff_table_slot* dht) {
    for (;;) {
        const unsigned char* at = *p;
        unsigned short marker;
        if (getc_ushort(&marker, p, end) != 0) return false;
        if (marker == SOB_WSQ) {
            *p = at;
            return true;
        }
        if (marker == DHT_WSQ) {
            if (getc_huffman_table_wsq(dht, p, end) != 0) return false;
        } else if (marker != COM_WSQ || getc_skip_marker_segment(marker, p, end) != 0) {
            return false;
        }
    }
}

// From a block's marker at *p past its header and coded data to the next block's marker, reading
// the Huffman tables between into dht.  The header is stepped over as the decoder reads it: its
// length field, whatever it says, and the table byte.
bool next_block(const unsigned char** p, const unsigned char* end, huff_table_slot* dht) {
    const unsigned char* q = *p;
    if (end - q < 5) return false;
    q += 5;
    // The coded data ends at the first 0xFF that is not followed by a stuffed zero.
    for (;;) {
        q = static_cast<const unsigned char*>(std::memchr(q, 0xFF, static_cast<size_t>(end - q)));
        if (q == nullptr || end - q < 2) return false;
        if (q[1] != 0x00) break;
        q += 2;
    }
    if (!skip_to_block(&q, end, dht)) return false;
    *p = q;
    return true;
}

long long coefficients(const quant_table& dqt, const subband_rect* q_tree, int first, int end) {
    long long n = 0;
    for (int k = first; k < end; k++)
        if (dqt.q_bin[k] != 0.0f) n += static_cast<long long>(q_tree[k].lx) * q_tree[k].ly;
    return n;
}

bool find_later_blocks(LaterBlocks* later, const unsigned char* p, const unsigned char* end,
                       const huff_table_slot* dht, const quant_table& dqt, const subband_rect* q_tree) {
    if (dqt.dqt_def != 1) return false;
    later->dqt = dqt;
    std::memcpy(later->second.dht, dht, sizeof later->second.dht);
    if (!skip_to_block(&p, end, later->second.dht) || !next_block(&p, end, later->second.dht)) return false;
    later->second.at = p;
    later->second.count = coefficients(dqt, q_tree, 0, STRT_SUBBAND_2);
    if (later->second.count == 0) return false;
    std::memcpy(later->third.dht, later->second.dht, sizeof later->third.dht);
    if (next_block(&p, end, later->third.dht)) {
        later->third.at = p;
        later->third.count = later->second.count + coefficients(dqt, q_tree, STRT_SUBBAND_2, STRT_SUBBAND_3);
    }
    return true;
}

// The blocks split between this thread and a second one: the first and the third here, the second
// there (the third holds most coefficients, but mostly in long zero runs), or with two blocks the
// first here and the second there.  False when the file does not split where expected, a thread
// cannot be had, or any part fails: then nothing is reported, and the caller decodes the whole
// file on one thread (which rewrites every sample).
bool decode_halves(float* plane, transform_table* dtt, quant_table* dqt, huff_table_slot* dht,
                   const unsigned char* begin, const unsigned char* ebufptr, const PlaneShape& shape) {
    QuietDiagnostics quiet;
    LaterBlocks later;
    {
        // the tables up to the first block, as the decoding will read them (into copies)
        const unsigned char* p = begin;
        transform_table no_filters;
        quant_table first_dqt = *dqt;
        huff_table_slot first_dht[MAX_DHT_TABLES];
        std::memcpy(first_dht, dht, sizeof first_dht);
        unsigned short marker;
        if (getc_marker_wsq(&marker, TBLS_N_SOB, &p, ebufptr) != 0) return false;
        while (marker != SOB_WSQ) {
            if (marker == DTT_WSQ) return false;
            if (getc_table_wsq(marker, &no_filters, &first_dqt, first_dht, &p, ebufptr) != 0) return false;
            if (getc_marker_wsq(&marker, TBLS_N_SOB, &p, ebufptr) != 0) return false;
        }
        if (!find_later_blocks(&later, p - 2, ebufptr, first_dht, first_dqt, shape.q_tree)) return false;
    }
    const bool three = later.third.at != nullptr;
    // Decodes from block start b (blocks_before blocks before it) into the coefficients from
    // b.count on (up to `to`); with only_first up to the next block, *counted the coefficients then.
    auto decode_from = [&](BlockStart& b, int blocks_before, long long to, bool only_first,
                           long long* counted) {
        QuietDiagnostics quiet_there;
        const unsigned char* cursor = b.at;
        WindowSource src(&cursor, ebufptr);
        PlaneSink sink(plane, shape, b.count, to);
        transform_table no_filters;
        quant_table run_dqt = later.dqt;
        if (!sink.start(run_dqt)) return -1;
        const int ret = decode_blocks(src, sink, &no_filters, &run_dqt, b.dht, &cursor, ebufptr, shape,
                                      BlockRun{b.count, blocks_before, only_first}, counted);
        std::free(no_filters.lofilt);
        std::free(no_filters.hifilt);
        if (ret == 0) sink.finish();
        return ret;
    };
    int first = -1, second = -1, third = 0;
    long long first_counted = -1, second_counted = -1;
    auto decode_first = [&] {
        const unsigned char* cursor = begin;
        WindowSource src(&cursor, ebufptr);
        PlaneSink sink(plane, shape, 0, later.second.count);
        first = decode_blocks(src, sink, dtt, dqt, dht, &cursor, ebufptr, shape, BlockRun{0, 0, true},
                              &first_counted);
        if (first == 0) sink.finish();
    };
    bool split = true;
    split_work(2, [&](int part, int parts) {
        if (parts == 1) {
            split = false; // no second thread to be had: nothing was done
        } else if (part == 0) {
            decode_first();
            if (three) third = decode_from(later.third, 2, PlaneSink::kAll, false, nullptr);
        } else {
            second = decode_from(later.second, 1, three ? later.third.count : PlaneSink::kAll, three,
                                 &second_counted);
        }
    });
    return split && first == 0 && second == 0 && third == 0 && first_counted == later.second.count &&
           (!three || second_counted == later.third.count);
}

} // namespace

int huffman_decode_to_plane(float* plane, transform_table* dtt, quant_table* dqt, huff_table_slot* dht,
                            const unsigned char** cbufptr, const unsigned char* ebufptr, int threads,
                            int pitch) {
    PlaneShape shape = shape_of(state());
    if (pitch > 0) shape.pitch = pitch;
    if (threads > 1 && decode_halves(plane, dtt, dqt, dht, *cbufptr, ebufptr, shape)) return 0;
    WindowSource src(cbufptr, ebufptr);
    PlaneSink sink(plane, shape);
    const int ret = decode_blocks(src, sink, dtt, dqt, dht, cbufptr, ebufptr, shape);
    if (ret == 0) sink.finish();
    return ret;
}

// ---- De-quantization and output -----------------------------------------------------------------

int unquantize(float** ofip, const quant_table* dqt, const subband_rect* q_tree, int /*q_treelen*/,
               const int* sip, int width, int height) {
    const size_t num_pix = static_cast<size_t>(width) * static_cast<size_t>(height);
    auto* fip = static_cast<float*>(std::calloc(num_pix + 1, sizeof(float)));
    if (fip == nullptr) {
        report_no_memory("ERROR : unquantize : calloc : fip");
        return -91;
    }
    if (dqt->dqt_def != 1) {
        std::free(fip);
        report("ERROR: unquantize : quantization table parameters not defined!");
        return -92;
    }
    const long double C = dqt->bin_center;
    size_t next = 0;
    for (int k = 0; k < NUM_SUBBANDS; k++) {
        if (dqt->q_bin[k] == 0.0f) continue;
        const long double Q = dqt->q_bin[k];
        const long double halfZ = static_cast<long double>(dqt->z_bin[k]) / 2.0L;
        const subband_rect& r = q_tree[k];
        for (int row = 0; row < r.ly; row++) {
            float* out =
                fip + static_cast<size_t>(r.y + row) * static_cast<size_t>(width) + static_cast<size_t>(r.x);
            for (int col = 0; col < r.lx; col++) {
                const int v = sip[next++];
                if (v != 0) out[col] = dequantized(v, Q, C, halfZ);
            }
        }
    }
    *ofip = fip;
    return 0;
}

void conv_img_2_uchar(unsigned char* data, const float* img, int width, int height, float m_shift,
                      float r_scale) {
    const size_t num_pix = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < num_pix; i++) {
        float t = static_cast<float>(static_cast<long double>(img[i]) * r_scale + m_shift);
        t = static_cast<float>(t + 0.5f);
        // A damaged file can carry table values that make a sample not a number: it becomes 0.
        if (t > 255.0f)
            data[i] = 255;
        else if (t >= 0.0f)
            data[i] = static_cast<unsigned char>(t);
        else
            data[i] = 0;
    }
}

} // namespace wsq

// ---- Entry point ------------------------------------------------------------------------------

namespace {

int read_header_and_tables(const unsigned char** cbufptr, const unsigned char* ebufptr) {
    wsq::CodecState& s = wsq::state();
    unsigned short marker;
    if (int ret = wsq::getc_marker_wsq(&marker, wsq::SOI_WSQ, cbufptr, ebufptr)) return ret;
    if (int ret = wsq::getc_marker_wsq(&marker, wsq::TBLS_N_SOF, cbufptr, ebufptr)) return ret;
    while (marker != wsq::SOF_WSQ) {
        if (int ret = wsq::getc_table_wsq(marker, &s.dtt_table, &s.dqt_table, s.dht_table, cbufptr, ebufptr))
            return ret;
        if (int ret = wsq::getc_marker_wsq(&marker, wsq::TBLS_N_SOF, cbufptr, ebufptr)) return ret;
    }
    return wsq::getc_frame_header_wsq(&s.frm_header_wsq, cbufptr, ebufptr);
}

int check_image_size(int width, int height) {
    if (width <= 0 || height <= 0) {
        wsq::report("ERROR: wsq_decode_mem : image size %d x %d is empty", width, height);
        return -22;
    }
    if (static_cast<long long>(width) * height > kWsqMaxPixels) {
        wsq::report("ERROR: wsq_decode_mem : image size %d x %d exceeds the limit of %lld pixels", width,
                    height, kWsqMaxPixels);
        return -22;
    }
    return 0;
}

int decode(unsigned char** odata, int* ow, int* oh, int* oppi, const unsigned char* idata, int ilen) {
    wsq::CodecState& s = wsq::state();
    const unsigned char* cbufptr = idata;
    const unsigned char* ebufptr = idata + ilen;

    if (int ret = read_header_and_tables(&cbufptr, ebufptr)) return ret;
    const int width = s.frm_header_wsq.width;
    const int height = s.frm_header_wsq.height;
    if (int ret = check_image_size(width, height)) return ret;
    int ppi;
    if (int ret = getc_ppi_wsq(&ppi, idata, ilen)) return ret;
    wsq::build_wsq_trees(s.w_tree, wsq::W_TREELEN, s.q_tree, wsq::Q_TREELEN, width, height);

    const size_t num_pix = static_cast<size_t>(width) * static_cast<size_t>(height);
    int pitch = wsq::plane_pitch(width);
    auto* fdata = static_cast<float*>(
        wsq::alloc_big(static_cast<size_t>(pitch) * static_cast<size_t>(height) * sizeof(float)));
    if (fdata == nullptr) {
        wsq::report_no_memory("ERROR: wsq_decode_mem : malloc : fdata");
        return -20;
    }
    const unsigned char* blocks = cbufptr;
    int ret = wsq::huffman_decode_to_plane(fdata, &s.dtt_table, &s.dqt_table, s.dht_table, &cbufptr, ebufptr,
                                           s.threads, pitch);
    if (ret == 1) { // the tables change on the way: coefficients in coding order first
        std::free(fdata);
        fdata = nullptr;
        pitch = width;
        cbufptr = blocks;
        auto* qdata = static_cast<int*>(std::calloc(num_pix, sizeof(int)));
        if (qdata == nullptr) {
            wsq::report_no_memory("ERROR: wsq_decode_mem : malloc : qdata1");
            return -20;
        }
        ret = wsq::huffman_decode_data_mem(qdata, &s.dtt_table, &s.dqt_table, s.dht_table, &cbufptr, ebufptr);
        if (ret == 0)
            ret = wsq::unquantize(&fdata, &s.dqt_table, s.q_tree, wsq::Q_TREELEN, qdata, width, height);
        std::free(qdata);
    }
    if (ret == 0)
        ret = wsq::wsq_reconstruct(fdata, pitch, height, s.w_tree, wsq::W_TREELEN, &s.dtt_table, s.threads);
    unsigned char* cdata = nullptr;
    if (ret == 0) {
        cdata = static_cast<unsigned char*>(wsq::alloc_big(num_pix));
        if (cdata == nullptr) {
            wsq::report_no_memory("ERROR: wsq_decode_mem : malloc : cdata");
            ret = -21;
        }
    }
    if (ret == 0) {
        wsq::plane_to_bytes(cdata, fdata, width, height, pitch, s.frm_header_wsq.m_shift,
                            s.frm_header_wsq.r_scale, s.threads);
    }
    std::free(fdata);
    if (ret != 0) return ret;
    *odata = cdata;
    *ow = width;
    *oh = height;
    *oppi = ppi;
    return 0;
}

} // namespace

int wsq_decode_mem(unsigned char** odata, int* ow, int* oh, int* od, int* oppi, int* lossyflag, int* oencoder,
                   int* osoftware, const unsigned char* idata, int ilen) {
    wsq::CodecState& s = wsq::state();
    s.debugwsq = 0;
    s.out_of_memory = false;
    wsq::init_wsq_decoder_resources();
    for (auto& slot : s.dht_table)
        slot.tabdef = 0;
    if (idata == nullptr || ilen < 0) {
        wsq::report("ERROR: wsq_decode_mem : no input");
        return -22;
    }
    unsigned char* data = nullptr;
    int width = 0, height = 0, ppi = 0;
    const int ret = decode(&data, &width, &height, &ppi, idata, ilen);
    wsq::free_wsq_decoder_resources();
    if (ret != 0) return ret;
    *odata = data;
    *ow = width;
    *oh = height;
    *od = 8;
    *oppi = ppi;
    *lossyflag = 1;
    *oencoder = s.frm_header_wsq.WSQ_encoder;
    *osoftware = s.frm_header_wsq.Software;
    return 0;
}
