// WSQ encoding: normalization, decomposition, subband variances, quantizer design and
// quantization, and entropy coding of the three coefficient blocks with two Huffman tables.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "wsq_internal.h"

namespace wsq {

namespace {

// Subband weights and area ratios of the quantizer design.
float subband_weight(int k) {
    static const float heavy[8] = {1.32f, 1.08f, 1.42f, 1.08f, 1.32f, 1.42f, 1.08f, 1.08f};
    return k < STRT_SUBBAND_3 ? 1.0f : heavy[k - STRT_SUBBAND_3];
}

float subband_ratio(int k) {
    if (k < STRT_SIZE_REGION_2) return 1.0f / 1024.0f;
    if (k < STRT_SIZE_REGION_3) return 1.0f / 256.0f;
    return 1.0f / 16.0f;
}

// Largest quantized magnitude the format can carry (16 extra bits).
constexpr float kMaxQuantized = 65534.0f;

} // namespace

// ---- Normalization ------------------------------------------------------------------------

int conv_img_2_flt_ret(float* fip, float* m_shift, float* r_scale, const unsigned char* data, int num_pix,
                       int threads, int width, int pitch) {
    // Bytes cannot overflow a 64-bit sum, so the sum is exact (and equal to a double accumulation
    // for any picture the codec accepts), whichever way the pixels are split between threads.
    struct Range {
        unsigned char low = 255, high = 0;
        unsigned long long total = 0;
    } parts[2];
    auto span = [num_pix](int part, int n) {
        return static_cast<int>(static_cast<long long>(num_pix) * part / n);
    };
    split_work(threads, [&](int part, int n) {
        // in locals: stores into the array could alias the bytes and keep the loop scalar
        unsigned char low = 255, high = 0;
        unsigned long long total = 0;
        const unsigned char* __restrict bytes = data;
        const int end = span(part + 1, n);
        for (int begin = span(part, n); begin < end;) {
            // 32-bit sums of at most 2^16 bytes cannot overflow, and they vectorize
            const int stop = end - begin > 65536 ? begin + 65536 : end;
            unsigned int sum = 0;
            for (int i = begin; i < stop; i++) {
                const unsigned char p = bytes[i];
                high = p > high ? p : high;
                low = p < low ? p : low;
                sum += p;
            }
            total += sum;
            begin = stop;
        }
        parts[part] = Range{low, high, total};
    });
    unsigned char low = parts[0].low, high = parts[0].high;
    unsigned long long total = parts[0].total;
    if (threads > 1) {
        low = parts[1].low < low ? parts[1].low : low;
        high = parts[1].high > high ? parts[1].high : high;
        total += parts[1].total;
    }
    const double sum = static_cast<double>(total);
    const float mean = static_cast<float>(sum / num_pix);
    const double d_low = static_cast<double>(mean) - low;
    const double d_high = high - static_cast<double>(mean);
    float scale = static_cast<float>((d_low >= d_high ? d_low : d_high) / 128.0);
    if (scale == 0.0f) scale = 1.0f;

    // Only 256 distinct pixel values exist: compute each normalized sample once, exactly as the
    // per-pixel expression (in extended precision, stored single) would.
    float table[256];
    for (int p = 0; p < 256; p++)
        table[p] = static_cast<float>((static_cast<long double>(p) - mean) / scale);
    if (width > 0 && pitch > width) {
        const int rows = num_pix / width;
        split_work(threads, [&](int part, int n) {
            for (int row = rows * part / n; row < rows * (part + 1) / n; row++) {
                floats_of_bytes(fip + static_cast<size_t>(row) * pitch,
                                data + static_cast<size_t>(row) * width, width, table);
            }
        });
    } else {
        split_work(threads, [&](int part, int n) {
            const int begin = span(part, n);
            floats_of_bytes(fip + begin, data + begin, span(part + 1, n) - begin, table);
        });
    }
    *m_shift = mean;
    *r_scale = scale;
    return 0;
}

// ---- Variances -------------------------------------------------------------------------------

namespace {

float rect_variance(const float* fip, int width, int x, int y, int lx, int ly) {
    const long long n = static_cast<long long>(lx) * ly;
    if (n < 2) return 0.0f;
    float s1 = 0.0f, s2 = 0.0f;
    for (int row = 0; row < ly; row++) {
        const float* p =
            fip + static_cast<size_t>(y + row) * static_cast<size_t>(width) + static_cast<size_t>(x);
        for (int col = 0; col < lx; col++) {
            const float v = p[col];
            s1 = s1 + v;
            s2 = s2 + v * v;
        }
    }
    // S1 * S1 / n from the exact product, rounded to single once; the rest in double.
    const float mean_square =
        static_cast<float>(static_cast<double>(s1) * static_cast<double>(s1) / static_cast<double>(n));
    return static_cast<float>((static_cast<double>(s2) - static_cast<double>(mean_square)) /
                              static_cast<double>(n - 1));
}

float cropped_variance(const float* fip, int width, const subband_rect& r) {
    return rect_variance(fip, width, r.x + r.lx / 8, r.y + 9 * r.ly / 32, 3 * r.lx / 4, 7 * r.ly / 16);
}

float whole_variance(const float* fip, int width, const subband_rect& r) {
    return rect_variance(fip, width, r.x, r.y, r.lx, r.ly);
}

} // namespace

namespace {
// Calls each(k) for the subbands k with use[k], on one thread or shared out between two: whole
// subbands, the largest first to the less loaded worker (so each value is formed as on one).
void for_subbands(int threads, const subband_rect* q_tree, const bool* use,
                  const std::function<void(int k)>& each) {
    int owner[NUM_SUBBANDS] = {};
    if (threads > 1) {
        int order[NUM_SUBBANDS];
        for (int k = 0; k < NUM_SUBBANDS; k++)
            order[k] = k;
        auto area = [q_tree](int k) { return static_cast<long long>(q_tree[k].lx) * q_tree[k].ly; };
        std::stable_sort(order, order + NUM_SUBBANDS, [&](int a, int b) { return area(a) > area(b); });
        long long load[2] = {0, 0};
        for (int k : order) {
            if (!use[k]) continue;
            owner[k] = load[1] < load[0] ? 1 : 0;
            load[owner[k]] += area(k);
        }
    }
    split_work(threads, [&](int part, int parts) {
        for (int k = 0; k < NUM_SUBBANDS; k++)
            if (use[k] && (parts == 1 || owner[k] == part)) each(k);
    });
}
} // namespace

void variance(quant_params* quant_vals, const subband_rect* q_tree, int /*q_treelen*/, const float* fip,
              int width, int /*height*/, int threads) {
    float low_sum = 0.0f;
    for (int k = 0; k < 4; k++) {
        quant_vals->var[k] = cropped_variance(fip, width, q_tree[k]);
        low_sum += quant_vals->var[k];
    }
    const bool whole = low_sum < 20000.0f;
    bool use[NUM_SUBBANDS];
    for (int k = 0; k < NUM_SUBBANDS; k++)
        use[k] = whole || k >= 4;
    for_subbands(threads, q_tree, use, [&](int k) {
        quant_vals->var[k] =
            whole ? whole_variance(fip, width, q_tree[k]) : cropped_variance(fip, width, q_tree[k]);
    });
}

// ---- Quantizer design and quantization -----------------------------------------------------------

namespace {

// The overall step q for the subbands still in the working set; factor[k] is subband k's
// (sigma / step)^ratio, formed in double.
float design_q(const quant_params* qv, const int* set, int count, const double* factor) {
    float s = 0.0f;
    for (int i = 0; i < count; i++)
        s = s + subband_ratio(set[i]);
    if (s < 0.004f) return 1.0f;
    float p = 1.0f;
    for (int i = 0; i < count; i++) // only the running product is rounded to single
        p = static_cast<float>(p * factor[set[i]]);
    return static_cast<float>(0.4 *
                              std::pow(2.0, static_cast<double>(qv->cr) / static_cast<double>(s) - 1.0) /
                              std::pow(static_cast<double>(p), 1.0 / static_cast<double>(s)));
}

float max_magnitude(const float* fip, int width, const subband_rect& r) {
    return max_magnitude_rect(fip + static_cast<size_t>(r.y) * static_cast<size_t>(width) +
                                  static_cast<size_t>(r.x),
                              width, r.lx, r.ly, 0.0f);
}

void design_quantizer(quant_params* qv, const float* magnitude) {
    std::memset(qv->qbss, 0, sizeof qv->qbss);
    std::memset(qv->qzbs, 0, sizeof qv->qzbs);
    float sigma[NUM_SUBBANDS] = {};
    int k0[NUM_SUBBANDS];
    int k0_count = 0;
    for (int k = 0; k < NUM_SUBBANDS; k++) {
        if (qv->var[k] < VARIANCE_THRESH) {
            qv->qbss_t[k] = 0.0f;
            continue;
        }
        qv->qbss_t[k] = k < 4 ? 1.0f
                              : static_cast<float>(10.0L / (static_cast<long double>(subband_weight(k)) *
                                                            std::log(static_cast<long double>(qv->var[k]))));
        sigma[k] = std::sqrt(qv->var[k]);
        k0[k0_count++] = k;
    }

    // each subband's factor of the product once, however often the working set shrinks
    double factor[NUM_SUBBANDS] = {};
    for (int i = 0; i < k0_count; i++) {
        const int k = k0[i];
        factor[k] = std::pow(static_cast<double>(sigma[k]) / static_cast<double>(qv->qbss_t[k]),
                             static_cast<double>(subband_ratio(k)));
    }
    int set[NUM_SUBBANDS];
    int count = k0_count;
    std::memcpy(set, k0, sizeof(int) * static_cast<size_t>(k0_count));
    float q;
    for (;;) {
        q = design_q(qv, set, count, factor);
        int kept = 0;
        for (int i = 0; i < count; i++)
            if (!(qv->qbss_t[set[i]] / q >= 5.0f * sigma[set[i]])) set[kept++] = set[i];
        if (kept == count) break;
        count = kept;
    }
    qv->q = q;

    for (int i = 0; i < k0_count; i++) {
        const int k = k0[i];
        float width_k = qv->qbss_t[k] / q;
        // With few active subbands the bit rate is spread over very few coefficients and the design
        // asks for steps so fine that quantized values would not fit the 16 bits the format carries
        // (or q overflows altogether).  The finest step that still fits loses nothing visible.
        const float finest = magnitude[k] / kMaxQuantized;
        if (!(width_k >= finest) || !std::isfinite(width_k)) width_k = finest;
        qv->qbss[k] = width_k;
        qv->qzbs[k] = static_cast<float>(1.2 * static_cast<double>(width_k)); // 1.2 in double, rounded once
    }
}

} // namespace

int design_quantizer_wsq(quant_params* quant_vals, const subband_rect* q_tree, const float* fip, int width,
                         int threads) {
    // the largest magnitude of each subband the design can keep (see design_quantizer)
    float magnitude[NUM_SUBBANDS] = {};
    bool use[NUM_SUBBANDS];
    for (int k = 0; k < NUM_SUBBANDS; k++)
        use[k] = !(quant_vals->var[k] < VARIANCE_THRESH);
    for_subbands(threads, q_tree, use, [&](int k) { magnitude[k] = max_magnitude(fip, width, q_tree[k]); });
    design_quantizer(quant_vals, magnitude);
    int coded = 0;
    for (int k = 0; k < NUM_SUBBANDS; k++)
        if (quant_vals->qbss[k] != 0.0f) coded += q_tree[k].lx * q_tree[k].ly;
    return coded;
}

namespace {
// Words of the nonzero masks of rows quantized at once (see quantize_rows): a row has at most
// 65535 samples.
constexpr int kMaskWords = (0xFFFF + 63) / 64;

// Quantizes subband k in place (see quantize_rows) a few rows at a time (as many as the masks and
// about 32 KB of samples take), and calls rows(first row, its marks, number of rows, words of
// marks a row) after each such share.
template <typename Rows>
void quantize_subband(float* fip, int width, const quant_params* qv, const subband_rect& r, int k,
                      Rows rows) {
    if (r.lx <= 0 || r.ly <= 0) return;
    uint64_t nonzero[kMaskWords];
    const int words = (r.lx + 63) / 64;
    int share = 8192 / r.lx;
    share = share < 1 ? 1 : share > kMaskWords / words ? kMaskWords / words : share;
    for (int row = 0; row < r.ly; row += share) {
        const int n = r.ly - row < share ? r.ly - row : share;
        float* p =
            fip + static_cast<size_t>(r.y + row) * static_cast<size_t>(width) + static_cast<size_t>(r.x);
        quantize_rows(p, width, r.lx, n, qv->qzbs[k] / 2.0f, qv->qbss[k], nonzero);
        rows(p, nonzero, n, words);
    }
}
} // namespace

int quantize_wsq(quant_params* quant_vals, const subband_rect* q_tree, int /*q_treelen*/, float* fip,
                 int width, int /*height*/) {
    const int coded = design_quantizer_wsq(quant_vals, q_tree, fip, width);
    for (int k = 0; k < NUM_SUBBANDS; k++)
        if (quant_vals->qbss[k] != 0.0f)
            quantize_subband(fip, width, quant_vals, q_tree[k], k, [](float*, uint64_t*, int, int) {});
    return coded;
}

void quant_block_sizes(int* oqsize1, int* oqsize2, int* oqsize3, const quant_params* quant_vals,
                       const wavelet_node* w_tree, int /*w_treelen*/, const subband_rect* q_tree,
                       int /*q_treelen*/) {
    auto area = [](long long a, long long b) { return a * b; };
    long long size1 = area(w_tree[14].dx, w_tree[14].dy);
    long long size2 = area(w_tree[5].dy, w_tree[1].dx) + area(w_tree[4].dx, w_tree[4].dy);
    long long size3 = area(w_tree[2].dx, w_tree[2].dy) + area(w_tree[3].dx, w_tree[3].dy);
    for (int k = 0; k < NUM_SUBBANDS; k++) {
        if (quant_vals->qbss[k] != 0.0f) continue;
        const long long a = area(q_tree[k].lx, q_tree[k].ly);
        if (k < STRT_SUBBAND_2)
            size1 -= a;
        else if (k < STRT_SUBBAND_3)
            size2 -= a;
        else
            size3 -= a;
    }
    *oqsize1 = static_cast<int>(size1);
    *oqsize2 = static_cast<int>(size2);
    *oqsize3 = static_cast<int>(size3);
}

// ---- Symbols ----------------------------------------------------------------------------------

namespace {

constexpr int kMaxRun = 65535;

struct Symbol {
    int value;      // 1 ... 254
    int extra;      // extra bits' value
    int extra_bits; // 0, 8 or 16
};

Symbol run_symbol(int n, int max_zrun) {
    if (n <= max_zrun) return {n, 0, 0};
    if (n <= 255) return {105, n, 8};
    return {106, n, 16};
}

Symbol value_symbol(int v, int max_coeff) {
    if (v <= max_coeff && v >= -(max_coeff - 1)) return {v + 180, 0, 0};
    if (v > 0) return v <= 255 ? Symbol{101, v, 8} : Symbol{103, v, 16};
    return v >= -255 ? Symbol{102, -v, 8} : Symbol{104, -v, 16};
}

// Whether eight coefficients are all zero (a float -0 is left to the caller's own test).
template <typename T> bool all_zero(const T* p) {
    static_assert(sizeof(T) == 4);
    uint64_t w[4];
    std::memcpy(w, p, sizeof w);
    return (w[0] | w[1] | w[2] | w[3]) == 0;
}

// The symbols of a block whose coefficients come as a series of rows (see for_each_symbol):
// zero runs carry on from one row to the next.
class SymbolMaker {
  public:
    SymbolMaker(int max_coeff, int max_zrun) : max_coeff_(max_coeff), max_zrun_(max_zrun) {}

    template <typename T, typename Emit> void row(const T* p, int n, Emit& emit) {
        int i = 0;
        while (i < n) {
            if (p[i] == 0) {
                int j = i + 1;
                while (j + 8 <= n && all_zero(p + j))
                    j += 8;
                while (j < n && p[j] == 0)
                    j++;
                stretch(j - i, emit);
                i = j;
                continue;
            }
            holding_ = false;
            if (run_ > 0) {
                emit(run_symbol(run_, max_zrun_));
                run_ = 0;
            }
            emit(value_symbol(static_cast<int>(p[i]), max_coeff_));
            i++;
        }
    }

    // The same for a row whose nonzero samples are marked (see quantize_rows): only those are
    // looked at, the zeros between them are counted from their places.
    template <typename Emit> void marked_row(const float* p, int n, const uint64_t* nonzero, Emit& emit) {
        int next = 0; // the first sample not yet accounted for
        for (int w = 0; w < (n + 63) / 64; w++)
            for (uint64_t bits = nonzero[w]; bits != 0; bits &= bits - 1) {
                const int i = w * 64 + __builtin_ctzll(bits);
                if (i > next) stretch(i - next, emit);
                holding_ = false;
                if (run_ > 0) {
                    emit(run_symbol(run_, max_zrun_));
                    run_ = 0;
                }
                emit(value_symbol(static_cast<int>(p[i]), max_coeff_));
                next = i + 1;
            }
        if (n > next) stretch(n - next, emit);
    }

    // marked_row for a maker whose symbols are counted and kept in record, with its state held in
    // registers and the bytes written straight into the record's room; false (nothing done) when
    // the record has not the room for the worst case of the row, which marked_row then makes.
    bool marked_row_kept(const float* p, int n, const uint64_t* nonzero, int* counts, SymbolRecord* record) {
        const int words = (n + 63) / 64;
        int marked = 0;
        for (int w = 0; w < words; w++)
            marked += __builtin_popcountll(nonzero[w]);
        // each nonzero sample: a run and a value of up to three bytes each; one more run at most
        // for the zeros of the row beyond the longest codable run
        unsigned char* const start = record->room(6 * static_cast<size_t>(marked) + 6);
        if (start == nullptr) return false;
        unsigned char* out = start;
        const auto put = [&](const Symbol& s) {
            counts[s.value]++;
            out = SymbolRecord::put(out, static_cast<unsigned char>(s.value), s.extra, s.extra_bits);
        };
        int run = run_;
        bool holding = holding_;
        int held = held_;
        const auto stretch_of = [&](int count) {
            if (holding) {
                held += count;
            } else if (run + count <= kMaxRun) {
                run += count;
            } else { // past the longest codable run: the general way
                run_ = run;
                zeros(count, put);
                run = run_;
            }
        };
        // Whether zeros come before a nonzero sample is as good as random in a detailed subband, so
        // the common case takes no branch on it: the run (0 when there is none) is written and
        // counted either way, and kept only when there is one.  No symbol is 0 (runs are 1 or
        // more, values 101 and up), so its count takes the runs of none and is put back after.
        const int count_of_none = counts[0];
        const int max_zrun = max_zrun_;
        int next = 0; // the first sample not yet accounted for
        for (int w = 0; w < words; w++)
            for (uint64_t bits = nonzero[w]; bits != 0; bits &= bits - 1) {
                const int i = w * 64 + __builtin_ctzll(bits);
                if (!holding && run + (i - next) <= max_zrun) {
                    run += i - next;
                    *out = static_cast<unsigned char>(run);
                    out += run != 0;
                    counts[run]++;
                } else {
                    if (i > next) stretch_of(i - next);
                    holding = false;
                    if (run > 0) put(run_symbol(run, max_zrun));
                }
                run = 0;
                put(value_symbol(static_cast<int>(p[i]), max_coeff_));
                next = i + 1;
            }
        counts[0] = count_of_none;
        if (n > next) stretch_of(n - next);
        run_ = run;
        holding_ = holding;
        held_ = held;
        record->commit(static_cast<size_t>(out - start));
        return true;
    }

    template <typename Emit> void finish(Emit& emit) {
        if (run_ > 0) emit(run_symbol(run_, max_zrun_));
        run_ = 0;
    }

    // For a piece of a block: the zeros before the first nonzero coefficient are held back and
    // counted (they join the run the piece before ended on), and the run at the end can be left
    // open for the next piece.
    void hold_leading_zeros() { holding_ = true; }
    int held_zeros() const { return held_; }
    int open_run() const { return run_; }
    // A series of zeros as symbols: what a maker that has made nothing yet emits for them.
    template <typename Emit> void zeros_alone(int count, Emit& emit) { zeros(count, emit); }

  private:
    // A stretch of zeros between nonzero coefficients (or the ends of rows).
    template <typename Emit> void stretch(int count, Emit& emit) {
        if (holding_)
            held_ += count;
        else
            zeros(count, emit);
    }
    // A run longer than the longest codable one is sent in pieces of that length.
    template <typename Emit> void zeros(int count, Emit& emit) {
        while (count > 0) {
            if (run_ == kMaxRun) {
                emit(run_symbol(run_, max_zrun_));
                run_ = 0;
            }
            const int take = count < kMaxRun - run_ ? count : kMaxRun - run_;
            run_ += take;
            count -= take;
        }
    }

    int max_coeff_, max_zrun_;
    int run_ = 0;
    bool holding_ = false;
    int held_ = 0;
};

// Calls emit(symbol) for every symbol of a block, in order.
template <typename Emit>
void for_each_symbol(const int* sip, int sip_siz, int max_coeff, int max_zrun, Emit emit) {
    SymbolMaker maker(max_coeff, max_zrun);
    maker.row(sip, sip_siz, emit);
    maker.finish(emit);
}

// The same for a block of quantized subbands left in their places in the plane (as whole numbers
// in floats): the coded subbands first .. end - 1, row by row.
template <typename Emit>
void for_each_plane_symbol(const float* plane, int width, const quant_params* qv, const subband_rect* q_tree,
                           int first, int end, Emit emit) {
    SymbolMaker maker(MAX_HUFFCOEFF, MAX_HUFFZRUN);
    for (int k = first; k < end; k++) {
        if (qv->qbss[k] == 0.0f) continue;
        const subband_rect& r = q_tree[k];
        for (int row = 0; row < r.ly; row++)
            maker.row(plane + static_cast<size_t>(r.y + row) * static_cast<size_t>(width) +
                          static_cast<size_t>(r.x),
                      r.lx, emit);
    }
    maker.finish(emit);
}

} // namespace

int count_block(int** ocounts, int max_huffcounts, const int* sip, int sip_siz, int MaxCoeff, int MaxZRun) {
    auto* counts = static_cast<int*>(std::calloc(static_cast<size_t>(max_huffcounts) + 1, sizeof(int)));
    if (counts == nullptr) {
        report_no_memory("ERROR : count_block : calloc : counts");
        return -48;
    }
    counts[max_huffcounts] = 1; // the reserved symbol
    for_each_symbol(sip, sip_siz, MaxCoeff, MaxZRun, [&](const Symbol& s) { counts[s.value]++; });
    *ocounts = counts;
    return 0;
}

// ---- Bit writer --------------------------------------------------------------------------------

namespace {
void store_byte(BitWriter* bw, unsigned char byte) {
    if (bw->out >= bw->end) {
        bw->overflow = true;
        return;
    }
    *bw->out++ = byte;
    bw->bytes++;
}

void store_stuffed(BitWriter* bw, unsigned char byte) {
    store_byte(bw, byte);
    if (byte == 0xFF) store_byte(bw, 0x00);
}

// The whole bytes of the pending bits, stuffed.
void flush_whole_bytes(BitWriter* bw) {
    while (bw->nbits >= 8) {
        bw->nbits -= 8;
        store_stuffed(bw, static_cast<unsigned char>(bw->acc >> bw->nbits));
    }
}
} // namespace

void write_bits(BitWriter* bw, unsigned int code, int size) {
    bw->acc = (bw->acc << size) | (code & ((1ull << size) - 1u));
    bw->nbits += size;
    if (bw->nbits < 32) return;
    bw->nbits -= 32;
    const auto word = static_cast<uint32_t>(bw->acc >> bw->nbits);
    bw->acc &= (1ull << bw->nbits) - 1u;
    // Four bytes at once when none of them is 0xFF (nothing to stuff) and they fit.
    const uint32_t inverted = ~word;
    if (((inverted - 0x01010101u) & ~inverted & 0x80808080u) == 0 && bw->end - bw->out >= 4) {
        const uint32_t big_endian = __builtin_bswap32(word);
        std::memcpy(bw->out, &big_endian, 4);
        bw->out += 4;
        bw->bytes += 4;
        return;
    }
    for (int shift = 24; shift >= 0; shift -= 8)
        store_stuffed(bw, static_cast<unsigned char>(word >> shift));
}

void flush_bits(BitWriter* bw) {
    flush_whole_bytes(bw);
    bw->acc &= (1ull << bw->nbits) - 1u;
    if (bw->nbits == 0) return;
    const int pad = 8 - bw->nbits;
    store_stuffed(bw, static_cast<unsigned char>((bw->acc << pad) | ((1ull << pad) - 1u)));
    bw->acc = 0;
    bw->nbits = 0;
}

namespace {
// Pads the last byte and tells how the coding of a block went.
int finish_block(BitWriter* bw, bool missing_code, int outalloc, int* obytes) {
    flush_bits(bw);
    if (missing_code) {
        report("ERROR : compress_block : symbol without a Huffman code");
        return -45;
    }
    if (bw->overflow) {
        report("ERROR : compress_block : coded block exceeds the %d-byte buffer", outalloc);
        return -46;
    }
    *obytes = bw->bytes;
    return 0;
}
} // namespace

int compress_block(unsigned char* outbuf, int* obytes, const int* sip, int sip_siz, int MaxCoeff, int MaxZRun,
                   const huff_code* codes, int outalloc) {
    BitWriter bw{outbuf, outbuf + outalloc};
    bool missing_code = false;
    for_each_symbol(sip, sip_siz, MaxCoeff, MaxZRun, [&](const Symbol& s) {
        const huff_code& c = codes[s.value];
        if (c.size == 0) missing_code = true;
        // The code and its extra bits go out together (at most 32 bits).
        write_bits(&bw, (c.code << s.extra_bits) | static_cast<unsigned int>(s.extra), c.size + s.extra_bits);
    });
    return finish_block(&bw, missing_code, outalloc, obytes);
}

void count_plane_symbols(int* counts, const float* plane, int width, const quant_params* qv,
                         const subband_rect* q_tree, int first, int end) {
    for_each_plane_symbol(plane, width, qv, q_tree, first, end, [&](const Symbol& s) { counts[s.value]++; });
}

namespace {
// Pads the last byte of a block coded into a buffer of its own: 1 when it did not fit (told apart
// from a failure, which is reported).
int finish_coded_block(BitWriter* bw, bool missing_code, int* obytes) {
    flush_bits(bw);
    if (missing_code) {
        report("ERROR : compress_block : symbol without a Huffman code");
        return -45;
    }
    *obytes = bw->bytes;
    return bw->overflow ? 1 : 0;
}
} // namespace

int compress_plane_block(unsigned char* outbuf, int* obytes, const float* plane, int width,
                         const quant_params* qv, const subband_rect* q_tree, int first, int end,
                         const huff_code* codes, int outalloc) {
    BitWriter bw{outbuf, outbuf + outalloc};
    bool missing_code = false;
    for_each_plane_symbol(plane, width, qv, q_tree, first, end, [&](const Symbol& s) {
        const huff_code& c = codes[s.value];
        missing_code |= c.size == 0;
        write_bits(&bw, (c.code << s.extra_bits) | static_cast<unsigned int>(s.extra), c.size + s.extra_bits);
    });
    return finish_coded_block(&bw, missing_code, obytes);
}

// ---- Symbols kept between counting and coding ---------------------------------------------------

SymbolRecord::~SymbolRecord() {
    std::free(bytes_);
}

size_t RecordPool::take(size_t most) {
    size_t left = left_.load(std::memory_order_relaxed);
    size_t granted = 0;
    do {
        granted = left < most ? left : most;
    } while (!left_.compare_exchange_weak(left, left - granted, std::memory_order_relaxed));
    return granted;
}

void SymbolRecord::abandon() {
    std::free(bytes_);
    pool_->give_back(capacity_);
    bytes_ = nullptr;
    size_ = capacity_ = 0;
    complete_ = false;
}

bool SymbolRecord::grow() {
    const size_t granted = pool_->take(capacity_ / 4 > pool_->piece() ? capacity_ / 4 : pool_->piece());
    if (capacity_ + granted < size_ + 3) {
        pool_->give_back(granted);
        abandon();
        return false;
    }
    auto* more = static_cast<unsigned char*>(std::realloc(bytes_, capacity_ + granted));
    if (more == nullptr) { // only a shortcut is lost: the block is coded from the plane
        pool_->give_back(granted);
        abandon();
        return false;
    }
    bytes_ = more;
    capacity_ += granted;
    return true;
}

namespace {
// The extra bits that follow a symbol: 8 or 16 for the escapes, none for the others.
constexpr int extra_bits_of(int symbol) {
    return symbol == 101 || symbol == 102 || symbol == 105 ? 8 : symbol >= 103 && symbol <= 106 ? 16 : 0;
}

// An emit for SymbolMaker that counts each symbol and keeps it in record.
auto counting_and_keeping(int* counts, SymbolRecord* record) {
    return [counts, record](const Symbol& sym) {
        counts[sym.value]++;
        record->add(static_cast<unsigned char>(sym.value), sym.extra, sym.extra_bits);
    };
}
} // namespace

void quantize_and_record_symbols(int* counts, SymbolRecord* record, float* plane, int width,
                                 const quant_params* qv, const subband_rect* q_tree, int first, int end,
                                 BlockPiece piece, PieceEnds* ends) {
    SymbolMaker maker(MAX_HUFFCOEFF, MAX_HUFFZRUN);
    if (piece == BlockPiece::Last) maker.hold_leading_zeros();
    auto emit = counting_and_keeping(counts, record);
    for (int k = first; k < end; k++) {
        if (qv->qbss[k] == 0.0f) continue;
        const int lx = q_tree[k].lx;
        quantize_subband(
            plane, width, qv, q_tree[k], k, [&](float* p, uint64_t* nonzero, int rows, int words) {
                for (int row = 0; row < rows; row++) {
                    const float* line = p + static_cast<size_t>(row) * static_cast<size_t>(width);
                    const uint64_t* marks = nonzero + static_cast<size_t>(row) * static_cast<size_t>(words);
                    if (!maker.marked_row_kept(line, lx, marks, counts, record))
                        maker.marked_row(line, lx, marks, emit);
                }
            });
    }
    if (ends != nullptr) {
        ends->held_zeros = maker.held_zeros();
        ends->open_run = maker.open_run();
    }
    if (piece != BlockPiece::First) maker.finish(emit);
}

void bridge_symbols(int* counts, SymbolRecord* record, int open_run, int held_zeros) {
    SymbolMaker maker(MAX_HUFFCOEFF, MAX_HUFFZRUN);
    auto emit = counting_and_keeping(counts, record);
    // the first piece's open run goes on through the zeros the last piece began with; it ends at
    // the last piece's first nonzero coefficient, or at the end of the block
    maker.zeros_alone(open_run + held_zeros, emit);
    maker.finish(emit);
}

namespace {
// Codes a record's symbols with the writer's state held in registers: the code and extra bits of a
// symbol join the pending bits, and every whole 32 bits go out as write_bits would put them.
void code_record(BitWriter* bw, const SymbolRecord& record, const huff_code* codes, bool* missing_code) {
    const unsigned char* p = record.data();
    const unsigned char* const stop = p + record.size();
    unsigned long long acc = bw->acc;
    int nbits = bw->nbits;
    unsigned char* out = bw->out;
    bool missing = false;
    while (p < stop) {
        const int symbol = *p++;
        const huff_code& c = codes[symbol];
        missing |= c.size == 0;
        unsigned int code = c.code;
        int size = c.size;
        if (symbol >= 101 && symbol <= 106) { // escapes carry 8 or 16 extra bits
            const int extra_bits = extra_bits_of(symbol);
            unsigned int extra = *p++;
            if (extra_bits == 16) extra = (extra << 8) | *p++;
            code = (code << extra_bits) | extra;
            size += extra_bits;
        }
        acc = (acc << size) | code; // (code has no bits beyond its size: see compress_symbol_records)
        nbits += size;
        if (nbits < 32) continue;
        nbits -= 32;
        const auto word = static_cast<uint32_t>(acc >> nbits);
        acc &= (1ull << nbits) - 1u;
        const uint32_t inverted = ~word;
        if (((inverted - 0x01010101u) & ~inverted & 0x80808080u) == 0 && bw->end - out >= 4) {
            const uint32_t big_endian = __builtin_bswap32(word);
            std::memcpy(out, &big_endian, 4);
            out += 4;
            continue;
        }
        // a byte to stuff, or the end of the buffer near: byte by byte
        bw->bytes += static_cast<int>(out - bw->out);
        bw->out = out;
        bw->acc = word;
        bw->nbits = 32;
        flush_whole_bytes(bw);
        out = bw->out;
    }
    bw->bytes += static_cast<int>(out - bw->out);
    bw->out = out;
    bw->acc = acc;
    bw->nbits = nbits;
    *missing_code |= missing;
}
} // namespace

int compress_symbol_records(unsigned char* outbuf, int* obytes, const SymbolRecord* const* parts, int count,
                            const huff_code* codes, int outalloc) {
    // each code cut down to its size once, as write_bits cuts it, and not again for every symbol
    huff_code exact[MAX_HUFFCOUNTS_WSQ];
    for (int s = 0; s < MAX_HUFFCOUNTS_WSQ; s++)
        exact[s] = {codes[s].size, static_cast<unsigned int>(codes[s].code & ((1ull << codes[s].size) - 1u))};
    BitWriter bw{outbuf, outbuf + outalloc};
    bool missing_code = false;
    for (int i = 0; i < count; i++)
        code_record(&bw, *parts[i], exact, &missing_code);
    return finish_coded_block(&bw, missing_code, obytes);
}

int compress_symbol_record(unsigned char* outbuf, int* obytes, const SymbolRecord& record,
                           const huff_code* codes, int outalloc) {
    const SymbolRecord* const parts[1] = {&record};
    return compress_symbol_records(outbuf, obytes, parts, 1, codes, outalloc);
}

// ---- Code tables ----------------------------------------------------------------------------------

int gen_hufftable_wsq(huff_code** ohufftable, unsigned char** ohuffbits, unsigned char** ohuffvalues,
                      const int* sip, const int* block_sizes, int num_sizes) {
    int* counts = nullptr;
    if (int ret = count_block(&counts, MAX_HUFFCOUNTS_WSQ, sip, block_sizes[0], MAX_HUFFCOEFF, MAX_HUFFZRUN))
        return ret;
    const int* next = sip + block_sizes[0];
    for (int b = 1; b < num_sizes; b++) {
        int* more = nullptr;
        if (int ret =
                count_block(&more, MAX_HUFFCOUNTS_WSQ, next, block_sizes[b], MAX_HUFFCOEFF, MAX_HUFFZRUN)) {
            std::free(counts);
            return ret;
        }
        for (int s = 0; s < MAX_HUFFCOUNTS_WSQ; s++)
            counts[s] += more[s];
        std::free(more);
        next += block_sizes[b];
    }
    return hufftable_from_counts(ohufftable, ohuffbits, ohuffvalues, counts);
}

int hufftable_from_counts(huff_code** ohufftable, unsigned char** ohuffbits, unsigned char** ohuffvalues,
                          int* counts) {
    int* codesize = nullptr;
    unsigned char* huffbits = nullptr;
    unsigned char* huffvalues = nullptr;
    huff_code* huffcode_table = nullptr;
    huff_code* per_symbol = nullptr;
    int adjust = 0, last_size = 0;
    int ret = find_huff_sizes(&codesize, counts, MAX_HUFFCOUNTS_WSQ);
    std::free(counts);
    if (ret == 0) ret = find_num_huff_sizes(&huffbits, &adjust, codesize, MAX_HUFFCOUNTS_WSQ);
    if (ret == 0 && adjust) ret = sort_huffbits(huffbits);
    if (ret == 0) ret = sort_code_sizes(&huffvalues, codesize, MAX_HUFFCOUNTS_WSQ);
    if (ret == 0) ret = build_huffsizes(&huffcode_table, &last_size, huffbits, MAX_HUFFCOUNTS_WSQ);
    if (ret == 0) {
        build_huffcodes(huffcode_table);
        if (check_huffcodes_wsq(huffcode_table, last_size) != 0) {
            report("ERROR: This huffcode warning is an error for the encoder.");
            ret = -1;
        }
    }
    if (ret == 0)
        ret = build_huffcode_table(&per_symbol, huffcode_table, last_size, huffvalues, MAX_HUFFCOUNTS_WSQ);
    std::free(codesize);
    std::free(huffcode_table);
    if (ret != 0) {
        std::free(huffbits);
        std::free(huffvalues);
        return ret;
    }
    *ohufftable = per_symbol;
    *ohuffbits = huffbits;
    *ohuffvalues = huffvalues;
    return 0;
}

} // namespace wsq
