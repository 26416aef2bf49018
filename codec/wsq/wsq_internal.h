// Internal routines and state of the WSQ codec, shared between its source files and the tests.
// Routine names and statuses follow the WSQ reference structure; every routine returns 0 on
// success or a negative status, after writing one "ERROR ..." line to stderr.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "wsq.h"

namespace wsq {

// ---- Markers -------------------------------------------------------------------------------
inline constexpr unsigned short SOI_WSQ = 0xFFA0;
inline constexpr unsigned short EOI_WSQ = 0xFFA1;
inline constexpr unsigned short SOF_WSQ = 0xFFA2;
inline constexpr unsigned short SOB_WSQ = 0xFFA3;
inline constexpr unsigned short DTT_WSQ = 0xFFA4;
inline constexpr unsigned short DQT_WSQ = 0xFFA5;
inline constexpr unsigned short DHT_WSQ = 0xFFA6;
inline constexpr unsigned short DRT_WSQ = 0xFFA7; // the unused value of the marker range
inline constexpr unsigned short COM_WSQ = 0xFFA8;
// Expected kinds for getc_marker_wsq besides SOI.
inline constexpr unsigned short TBLS_N_SOF = 2;
inline constexpr unsigned short TBLS_N_SOB = 4;
inline constexpr unsigned short ANY_WSQ = 0xFFFF;

// ---- Sizes ---------------------------------------------------------------------------------
inline constexpr int MAX_DHT_TABLES = 8;
inline constexpr int MAX_HUFFBITS = 16;
// Count slots for code lengths before they are limited to 16 bits: frequencies that fit an int
// never build a Huffman tree deeper than 45 levels.
inline constexpr int MAX_HUFFCODE_LENGTHS = 64;
inline constexpr int MAX_HUFFCOUNTS_WSQ = 256;
inline constexpr int MAX_HUFFCOEFF = 74;
inline constexpr int MAX_HUFFZRUN = 100;
inline constexpr int W_TREELEN = 20;
inline constexpr int Q_TREELEN = 64;
inline constexpr int NUM_SUBBANDS = 60;
inline constexpr int STRT_SUBBAND_2 = 19;
inline constexpr int STRT_SUBBAND_3 = 52;
inline constexpr int STRT_SUBBAND_DEL = NUM_SUBBANDS;
inline constexpr int STRT_SIZE_REGION_2 = 4;
inline constexpr int STRT_SIZE_REGION_3 = 51;
inline constexpr int MAX_SUBBANDS = 64;
inline constexpr int MAXFETLENGTH = 512;                      // collection area for a NISTCOM name or value
inline constexpr unsigned short WSQ_SOFTWARE_NUMBER = 0x5653; // our fixed software implementation number
inline constexpr float VARIANCE_THRESH = 1.01f;

// ---- Table records ------------------------------------------------------------------------
struct transform_table {
    unsigned char hisize = 0;
    unsigned char losize = 0;
    float* lofilt = nullptr;
    float* hifilt = nullptr;
    unsigned char lodef = 0;
    unsigned char hidef = 0;
};

struct quant_table {
    float bin_center = 0.0f;
    float q_bin[MAX_SUBBANDS] = {};
    float z_bin[MAX_SUBBANDS] = {};
    unsigned char dqt_def = 0;
};

struct huff_table_slot {
    unsigned char tabdef = 0;
    unsigned char huffbits[MAX_HUFFBITS] = {};
    unsigned char huffvalues[MAX_HUFFCOUNTS_WSQ + 1] = {};
};

struct frame_header {
    unsigned char black = 0;
    unsigned char white = 0;
    unsigned short width = 0;
    unsigned short height = 0;
    float m_shift = 0.0f;
    float r_scale = 0.0f;
    unsigned char WSQ_encoder = 0;
    unsigned short Software = 0;
};

struct wavelet_node {
    int x, y, dx, dy, ir, ic;
};

// Full ints: a picture may be up to 65535 pixels wide, beyond what 16-bit corners hold.
struct subband_rect {
    int x, y, lx, ly;
};

struct quant_params {
    float cr = 0.0f; // compression bit rate
    float q = 0.0f;  // overall quantizer scale found by the design loop
    float qbss_t[MAX_SUBBANDS] = {};
    float qbss[MAX_SUBBANDS] = {};
    float qzbs[MAX_SUBBANDS] = {};
    float var[MAX_SUBBANDS] = {};
};

struct huff_code {
    short size;
    unsigned int code;
};

struct feature_list {
    int alloc = 0;
    int num = 0;
    char** names = nullptr;
    char** values = nullptr;
};

// ---- Process-wide (per-thread) codec state ---------------------------------------------------
struct CodecState {
    int debugwsq = 0;
    transform_table dtt_table;
    quant_table dqt_table;
    huff_table_slot dht_table[MAX_DHT_TABLES];
    frame_header frm_header_wsq;
    wavelet_node w_tree[W_TREELEN];
    subband_rect q_tree[Q_TREELEN];
    quant_params quant_vals;
    // Bit reader: the byte being read and the byte that followed an 0xFF byte.
    unsigned char bit_code = 0;
    unsigned char bit_code2 = 0;
    // Where diagnostic lines go (stderr when null).
    WsqDiagnosticSink sink = nullptr;
    void* sink_context = nullptr;
    // The adapters' first-call flags.
    bool fc_WSQ_decode_stream = true;
    bool fc_WSQ_encode_stream = true;
    // Whether the running decode or encode failed because an allocation did.
    bool out_of_memory = false;
    // Threads a decode or encode may use (wsq_set_threads).
    int threads = 1;
};
CodecState& state();

// Keeps this thread's diagnostics to itself while a route is tried that is redone aloud if it fails.
class QuietDiagnostics {
  public:
    QuietDiagnostics() : s_(state()), sink_(s_.sink), context_(s_.sink_context), oom_(s_.out_of_memory) {
        s_.sink = [](const char*, void*) {};
        s_.sink_context = nullptr;
    }
    ~QuietDiagnostics() {
        s_.sink = sink_;
        s_.sink_context = context_;
        s_.out_of_memory = oom_;
    }
    QuietDiagnostics(const QuietDiagnostics&) = delete;
    QuietDiagnostics& operator=(const QuietDiagnostics&) = delete;

  private:
    CodecState& s_;
    WsqDiagnosticSink sink_;
    void* context_;
    bool oom_;
};

// Writes one diagnostic line (printf format, a line feed appended) to stderr.
void report(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The same for a failed allocation, remembered so that callers can tell "no memory" from bad data.
void report_no_memory(const char* line);

// ---- Byte layer (format.cpp) ---------------------------------------------------------------
int getc_byte(unsigned char* ochar, const unsigned char** cbufptr, const unsigned char* ebufptr);
int getc_bytes(unsigned char** ochar_ptr, int ilen, const unsigned char** cbufptr,
               const unsigned char* ebufptr);
int getc_ushort(unsigned short* oshrt, const unsigned char** cbufptr, const unsigned char* ebufptr);
int getc_uint(unsigned int* oint, const unsigned char** cbufptr, const unsigned char* ebufptr);
int putc_byte(unsigned char ichar, unsigned char* odata, int oalloc, int* olen);
int putc_bytes(const unsigned char* idata, int ilen, unsigned char* odata, int oalloc, int* olen);
int putc_ushort(unsigned short ishort, unsigned char* odata, int oalloc, int* olen);
int putc_uint(unsigned int iint, unsigned char* odata, int oalloc, int* olen);

// ---- Segment layer (format.cpp) ------------------------------------------------------------
int getc_marker_wsq(unsigned short* omarker, int type, const unsigned char** cbufptr,
                    const unsigned char* ebufptr);
int getc_table_wsq(unsigned short marker, transform_table* dtt, quant_table* dqt, huff_table_slot* dht,
                   const unsigned char** cbufptr, const unsigned char* ebufptr);
int getc_transform_table(transform_table* dtt, const unsigned char** cbufptr, const unsigned char* ebufptr);
int putc_transform_table(const float* lofilt, int losz, const float* hifilt, int hisz, unsigned char* odata,
                         int oalloc, int* olen);
int getc_quantization_table(quant_table* dqt, const unsigned char** cbufptr, const unsigned char* ebufptr);
int putc_quantization_table(const quant_params* qp, unsigned char* odata, int oalloc, int* olen);
int getc_frame_header_wsq(frame_header* hdr, const unsigned char** cbufptr, const unsigned char* ebufptr);
int putc_frame_header_wsq(int width, int height, float m_shift, float r_scale, unsigned char* odata,
                          int oalloc, int* olen);
int getc_block_header(unsigned char* huff_table, const unsigned char** cbufptr, const unsigned char* ebufptr);
int putc_block_header(int table, unsigned char* odata, int oalloc, int* olen);
int getc_comment(unsigned char** ocomment, const unsigned char** cbufptr, const unsigned char* ebufptr);
int putc_comment(unsigned short marker, const unsigned char* comment, int cs, unsigned char* odata,
                 int oalloc, int* olen);
int getc_skip_marker_segment(unsigned short marker, const unsigned char** cbufptr,
                             const unsigned char* ebufptr);
// A scaled value (mantissa x 10^-scale) decoded with the stepwise single-precision division.
float scaled_value(unsigned int mantissa, unsigned char scale);

// ---- Trees (tree.cpp) ----------------------------------------------------------------------
void build_wsq_trees(wavelet_node* w_tree, int w_treelen, subband_rect* q_tree, int q_treelen, int width,
                     int height);
void build_w_tree(wavelet_node* w_tree, int width, int height);
void build_q_tree(const wavelet_node* w_tree, subband_rect* q_tree);

// ---- Huffman tables (huffman.cpp) ------------------------------------------------------------
int getc_huffman_table(unsigned char* otable_id, unsigned char** ohuffbits, unsigned char** ohuffvalues,
                       int max_huffcounts, const unsigned char** cbufptr, const unsigned char* ebufptr,
                       int read_table_len, int* bytes_left);
int getc_huffman_table_wsq(huff_table_slot* dht_table, const unsigned char** cbufptr,
                           const unsigned char* ebufptr);
// Code list of max_huffcounts + 2 entries (codes plus the size-0 terminator); *last_size = number of codes.
int build_huffsizes(huff_code** ohuffcode_table, int* last_size, const unsigned char* huffbits,
                    int max_huffcounts);
void build_huffcodes(huff_code* huffcode_table);
int check_huffcodes_wsq(const huff_code* hufftable, int last_size);
// maxcode, mincode, valptr have MAX_HUFFBITS + 1 entries.
void gen_decode_table(const huff_code* huffcode_table, int* maxcode, int* mincode, int* valptr,
                      const unsigned char* huffbits);
// freq has max_huffcounts + 1 entries (the last one the reserved symbol); it is consumed.
int find_huff_sizes(int** ocodesize, int* freq, int max_huffcounts);
void find_least_freq(int* value1, int* value2, const int* freq, int max_huffcounts);
// *obits: MAX_HUFFCODE_LENGTHS counts (index i = codes of length i + 1); sort_huffbits limits such
// an array in place so that only the first 16 counts remain nonzero.
int find_num_huff_sizes(unsigned char** obits, int* adjust, const int* codesize, int max_huffcounts);
int sort_huffbits(unsigned char* bits);
int sort_code_sizes(unsigned char** ovalues, const int* codesize, int max_huffcounts);
// *ohuffcode_table: max_huffcounts + 1 entries indexed by symbol.
int build_huffcode_table(huff_code** ohuffcode_table, const huff_code* in_huffcode_table, int last_size,
                         const unsigned char* values, int max_huffcounts);
int putc_huffman_table(unsigned short marker, unsigned char table_id, const unsigned char* huffbits,
                       const unsigned char* huffvalues, unsigned char* outbuf, int outalloc, int* outlen);

// ---- NISTCOM and feature lists (nistcom.cpp) ----------------------------------------------------
int allocfet_ret(feature_list** ofet, int numfeatures);
int reallocfet_ret(feature_list** ofet, int newlen);
int updatefet_ret(const char* feature, const char* value, feature_list* fet);
int lookupfet(char** ovalue, const char* feature, const feature_list* fet);
int extractfet_ret(char** ovalue, const char* feature, const feature_list* fet);
void freefet(feature_list* fet);
int fet2string(char** ostr, const feature_list* fet);
int string2fet(feature_list** ofet, const char* istr);
int combine_nistcom(feature_list** onistcom, int w, int h, int d, int ppi, int lossyflag);
int combine_wsq_nistcom(feature_list** onistcom, int w, int h, int d, int ppi, int lossyflag,
                        float r_bitrate);
int putc_nistcom_wsq(const char* comment_text, int w, int h, int d, int ppi, int lossyflag, float r_bitrate,
                     unsigned char* odata, int oalloc, int* olen);
int getc_nistcom_wsq(feature_list** onistcom, const unsigned char* idata, int ilen);

// ---- Filter bank (filterbank.cpp) -----------------------------------------------------------
extern const float kAnalysisLowpass[9];
extern const float kAnalysisHighpass[7];
// Both transform the plane in place, on one or two threads (the same bits either way); width is
// the plane's row pitch (the tree gives the rectangles, and may be narrower).
int wsq_decompose(float* fdata, int width, int height, const wavelet_node* w_tree, int w_treelen,
                  const float* hifilt, int hisz, const float* lofilt, int losz, int threads = 1);
// The plain one-dimensional analysis and synthesis of a set of lines from one buffer into another:
// the reference the in-place passes are checked against.
void get_lets(float* newdata, const float* olddata, int len1, int len2, int pitch, int stride,
              const float* hi, int hsz, const float* lo, int lsz, int inv);
int wsq_reconstruct(float* fdata, int width, int height, const wavelet_node* w_tree, int w_treelen,
                    const transform_table* dtt, int threads = 1);
void join_lets(float* newdata, const float* olddata, int len1, int len2, int pitch, int stride,
               const float* hi, int hsz, const float* lo, int lsz, int inv);

// ---- Decoder (decoder.cpp) -------------------------------------------------------------------
void init_wsq_decoder_resources();
void free_wsq_decoder_resources();
// Coefficients are held as int: a file may carry 16-bit magnitudes up to 65535.
int huffman_decode_data_mem(int* ip, transform_table* dtt, quant_table* dqt, huff_table_slot* dht,
                            const unsigned char** cbufptr, const unsigned char* ebufptr);
// The same decoding reading every bit through getc_nextbits_wsq: the plain reference the fast
// reader above is checked against.
int huffman_decode_data_mem_bitwise(int* ip, transform_table* dtt, quant_table* dqt, huff_table_slot* dht,
                                    const unsigned char** cbufptr, const unsigned char* ebufptr);
int decode_data_mem(int* onodeptr, const int* mincode, const int* maxcode, const int* valptr,
                    const unsigned char* huffvalues, const unsigned char** cbufptr,
                    const unsigned char* ebufptr, int* bit_count, unsigned short* marker);
int getc_nextbits_wsq(unsigned short* obits, unsigned short* marker, const unsigned char** cbufptr,
                      const unsigned char* ebufptr, int* bit_count, int bits_req);
int unquantize(float** ofip, const quant_table* dqt, const subband_rect* q_tree, int q_treelen,
               const int* sip, int width, int height);
// The plain conversion of the plane to bytes, and the fast one that gives the same bytes.
void conv_img_2_uchar(unsigned char* data, const float* img, int width, int height, float m_shift,
                      float r_scale);
// The plane's rows (width samples, pitch floats apart) go to width bytes each, one after another.
void plane_to_bytes(unsigned char* data, const float* img, int width, int height, int pitch, float m_shift,
                    float r_scale, int threads = 1);
// Two threads meeting between the steps of a shared job.  The steps are short, so the first to
// arrive spins (and only after a while yields) rather than sleeping: waking a core that went to
// sleep takes longer than many steps.
class SpinBarrier {
  public:
    void arrive_and_wait();

  private:
    std::atomic<int> arrived_{0};
    std::atomic<unsigned> round_{0};
};
// Spins (then yields) until flag is set.
void wait_for(const std::atomic<bool>& flag);
inline constexpr int kSpins = 2000;
inline void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}
// Runs work(part, parts) for each part: on this thread and one more when threads > 1 (and a
// thread can be had), else once as the only part.
void split_work(int threads, const std::function<void(int part, int parts)>& work);
// Rows of a subband quantized in place (see quantize_wsq): rows rows of n samples, pitch floats
// apart.  Row r's marks take words = (n + 63) / 64 words from nonzero + r * words on: bit i % 64
// of its word i / 64 tells whether its sample i came out other than 0.
void quantize_rows(float* p, int pitch, int n, int rows, float zbin, float qk, uint64_t* nonzero);
// The largest |sample| of rows rows of n samples, pitch floats apart, and m; samples that are not
// numbers are passed over.
float max_magnitude_rect(const float* p, int pitch, int n, int rows, float m);
// out[i] = table[in[i]] for i < n: a picture's bytes to their normalized samples.
void floats_of_bytes(float* out, const unsigned char* in, int n, const float* table);
// Zeros rows rows of n floats, pitch floats apart, from p on.
void clear_rect(float* p, int pitch, int n, int rows);
// Entropy decoding with each coefficient dequantized straight into its place in a zeroed plane.
// Returns 1 (and leaves the plane partly filled) for a file whose quantization table is missing at
// the first block or comes again later: decode those with the two steps above.
// With two threads the blocks after the first are decoded on a second one where the file allows
// (the same samples either way).  The plane's rows are pitch floats apart (the width when 0).
int huffman_decode_to_plane(float* plane, transform_table* dtt, quant_table* dqt, huff_table_slot* dht,
                            const unsigned char** cbufptr, const unsigned char* ebufptr, int threads = 1,
                            int pitch = 0);
// Lets the kernel back a large buffer with huge pages (fewer page faults); a hint only.
void advise_huge_pages(void* p, size_t bytes);
// An uninitialized working buffer, freed with std::free and advised for huge pages (see
// advise_huge_pages); nullptr when memory is short.
void* alloc_big(size_t bytes);
// The row pitch of the codec's plane for a picture width pixels wide: a little more than the width
// where that puts many more rows on a cache line (see the definition).
int plane_pitch(int width);

// ---- Encoder (encoder.cpp) -------------------------------------------------------------------
// Normalizes the pixels into fip.  With a width and a larger pitch the rows of width pixels go
// pitch floats apart (the floats between them are left alone); otherwise they follow each other.
int conv_img_2_flt_ret(float* fip, float* m_shift, float* r_scale, const unsigned char* data, int num_pix,
                       int threads = 1, int width = 0, int pitch = 0);
// Variances of the 60 coded subbands; a rectangle of fewer than two samples has variance 0.
void variance(quant_params* quant_vals, const subband_rect* q_tree, int q_treelen, const float* fip,
              int width, int height, int threads = 1);
// Designs the quantizer and quantizes the coded subbands in place: each sample becomes its
// quantized value (a whole number, exact in a float).  Returns the number of coded coefficients.
// The quantizer's design alone (the subbands are quantized by quantize_and_record_symbols); returns
// the number of coded coefficients.
int design_quantizer_wsq(quant_params* quant_vals, const subband_rect* q_tree, const float* fip, int width,
                         int threads = 1);
int quantize_wsq(quant_params* quant_vals, const subband_rect* q_tree, int q_treelen, float* fip, int width,
                 int height);
// Symbol counts and coding of a block made of subbands first .. end - 1 of a quantized plane.
// compress_plane_block returns 1 when the coded block does not fit outalloc bytes.
void count_plane_symbols(int* counts, const float* plane, int width, const quant_params* qv,
                         const subband_rect* q_tree, int first, int end);
int compress_plane_block(unsigned char* outbuf, int* obytes, const float* plane, int width,
                         const quant_params* qv, const subband_rect* q_tree, int first, int end,
                         const huff_code* codes, int outalloc);
// Room shared by the symbol records of one encoding: taken as they grow, given back by one that
// is abandoned.  Records may draw on it from two threads at once.
class RecordPool {
  public:
    explicit RecordPool(size_t bytes) : total_(bytes), left_(bytes) {}
    // Up to most bytes, as many as are left.
    size_t take(size_t most);
    void give_back(size_t bytes) { left_.fetch_add(bytes, std::memory_order_relaxed); }
    // The least a record grows by: small beside the pool, so that no record holds much more of it
    // than it uses.
    size_t piece() const { return total_ / 16 < 65536 ? total_ / 16 : 65536; }

  private:
    const size_t total_;
    std::atomic<size_t> left_;
};
// The symbols of a block as they are counted, so that coding need not go over the plane again:
// each symbol as a byte, then its extra bits' value in one or two bytes.  It grows within what its
// pool has left; beyond that (or when memory is short) it is abandoned, and the block is coded
// from the plane instead.
class SymbolRecord {
  public:
    explicit SymbolRecord(RecordPool* pool) : pool_(pool) {}
    ~SymbolRecord();
    SymbolRecord(const SymbolRecord&) = delete;
    SymbolRecord& operator=(const SymbolRecord&) = delete;

    void add(unsigned char symbol, int extra, int extra_bits) {
        if (size_ + 3 > capacity_ && (!complete_ || !grow())) return;
        size_ = static_cast<size_t>(put(bytes_ + size_, symbol, extra, extra_bits) - bytes_);
    }
    // A symbol as a record keeps it, at out: its byte, then its extra bits (none, 8 or 16) high byte
    // first.  Returns where the next one goes.
    static unsigned char* put(unsigned char* out, unsigned char symbol, int extra, int extra_bits) {
        *out++ = symbol;
        if (extra_bits == 16) *out++ = static_cast<unsigned char>(extra >> 8);
        if (extra_bits != 0) *out++ = static_cast<unsigned char>(extra);
        return out;
    }
    // Room for n more bytes without growing, or nullptr; commit() then tells how many were written.
    unsigned char* room(size_t n) { return complete_ && size_ + n <= capacity_ ? bytes_ + size_ : nullptr; }
    void commit(size_t n) { size_ += n; }
    bool complete() const { return complete_; }
    const unsigned char* data() const { return bytes_; }
    size_t size() const { return size_; }

  private:
    bool grow();
    void abandon();
    RecordPool* pool_;
    unsigned char* bytes_ = nullptr;
    size_t size_ = 0, capacity_ = 0;
    bool complete_ = true;
};
// A block's symbols may be made in two pieces (on two threads): the first piece leaves the zero
// run it ends on open, the last one holds back the zeros it starts with, and bridge_symbols makes
// the symbols between them.  First piece, bridge and last piece give the block's own symbols.
enum class BlockPiece { Whole, First, Last };
struct PieceEnds {
    int held_zeros = 0; // zeros a last piece starts with (all of its coefficients if none is nonzero)
    int open_run = 0;   // the zero run a first piece ends on
};
// Quantizes subbands first .. end - 1 in place (as quantize_wsq does) and counts their symbols as
// count_plane_symbols would, keeping them in record as well: one pass over the rows.
void quantize_and_record_symbols(int* counts, SymbolRecord* record, float* plane, int width,
                                 const quant_params* qv, const subband_rect* q_tree, int first, int end,
                                 BlockPiece piece = BlockPiece::Whole, PieceEnds* ends = nullptr);
// The symbols between a first piece that ended on an open run and the last piece that began with
// held zeros, counted and kept.
void bridge_symbols(int* counts, SymbolRecord* record, int open_run, int held_zeros);
// compress_plane_block from a complete record, or from the complete records of a block's pieces.
int compress_symbol_record(unsigned char* outbuf, int* obytes, const SymbolRecord& record,
                           const huff_code* codes, int outalloc);
int compress_symbol_records(unsigned char* outbuf, int* obytes, const SymbolRecord* const* parts, int count,
                            const huff_code* codes, int outalloc);
void quant_block_sizes(int* oqsize1, int* oqsize2, int* oqsize3, const quant_params* quant_vals,
                       const wavelet_node* w_tree, int w_treelen, const subband_rect* q_tree, int q_treelen);
int gen_hufftable_wsq(huff_code** ohufftable, unsigned char** ohuffbits, unsigned char** ohuffvalues,
                      const int* sip, const int* block_sizes, int num_sizes);
// Builds the code table, counts and values from a frequency table (consumed, then freed).
int hufftable_from_counts(huff_code** ohufftable, unsigned char** ohuffbits, unsigned char** ohuffvalues,
                          int* counts);
int count_block(int** ocounts, int max_huffcounts, const int* sip, int sip_siz, int MaxCoeff, int MaxZRun);
int compress_block(unsigned char* outbuf, int* obytes, const int* sip, int sip_siz, int MaxCoeff, int MaxZRun,
                   const huff_code* codes, int outalloc);
// The bit writer of coded blocks: bits enter from the right, whole bytes go out, and every 0xFF
// byte is followed by a stuffed 0x00.  Writing stops (overflow set) at the end of the buffer.
struct BitWriter {
    unsigned char* out;
    unsigned char* end;
    unsigned long long acc = 0; // pending bits, right-aligned
    int nbits = 0;              // how many bits acc holds (fewer than 32 between calls)
    int bytes = 0;              // bytes stored, stuffing included
    bool overflow = false;
};
void write_bits(BitWriter* bw, unsigned int code, int size);
void flush_bits(BitWriter* bw);

} // namespace wsq
