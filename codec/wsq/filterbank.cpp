// The two-channel wavelet filter bank: decomposition of the normalized image into its 64
// subbands with the fixed analysis pair, and reconstruction with the pair read from the file.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

#include "filterbank_kernels.h"
#include "wsq_internal.h"

namespace wsq {

// The analysis filters, given by their bit patterns so they are exactly the same single-precision
// values on every platform.
namespace {
constexpr float from_bits(uint32_t bits) {
    return __builtin_bit_cast(float, bits);
}
} // namespace

const float kAnalysisLowpass[9] = {from_bits(0x3D1AF203), from_bits(0xBCC35FF4), from_bits(0xBDE28F0C),
                                   from_bits(0x3EC13AF2), from_bits(0x3F5A4A76), from_bits(0x3EC13AF2),
                                   from_bits(0xBDE28F0C), from_bits(0xBCC35FF4), from_bits(0x3D1AF203)};
const float kAnalysisHighpass[7] = {from_bits(0x3D842CF6), from_bits(0xBD26A9F2), from_bits(0xBED61031),
                                    from_bits(0x3F49DA31), from_bits(0xBED61031), from_bits(0xBD26A9F2),
                                    from_bits(0x3D842CF6)};

namespace {

// One build of the kernels.
struct Kernels {
    decltype(&kernels_generic::get_lets) get_lets, join_lets;
    InPlacePass analyse_rows, analyse_columns, synthesise_rows, synthesise_columns;
    decltype(&kernels_generic::bytes_block) bytes_block;
    decltype(&kernels_generic::quantize_rows) quantize_rows;
    decltype(&kernels_generic::max_magnitude_rect) max_magnitude_rect;
    decltype(&kernels_generic::floats_of_bytes) floats_of_bytes;
    decltype(&kernels_generic::clear_rect) clear_rect;
};

#define WSQ_KERNELS(ns)                                                                                      \
    Kernels {                                                                                                \
        ns::get_lets, ns::join_lets, ns::analyse_rows, ns::analyse_columns, ns::synthesise_rows,             \
            ns::synthesise_columns, ns::bytes_block, ns::quantize_rows, ns::max_magnitude_rect,              \
            ns::floats_of_bytes, ns::clear_rect                                                              \
    }

// The fastest build the processor runs.  Every build gives the same bits; SULCARA_WSQ_KERNELS in
// the environment picks a slower one on any processor ("plain", or "fma" for the 256-bit one), so
// that the tests can check each path against the others on a machine that has the fastest.
const Kernels& kernels() {
    static const Kernels chosen = [] {
        const char* wanted = std::getenv("SULCARA_WSQ_KERNELS");
        const std::string_view want = wanted != nullptr ? wanted : "";
#if defined(__x86_64__) || defined(__i386__)
        const bool fma = want != "plain" && __builtin_cpu_supports("fma") && __builtin_cpu_supports("avx");
        if (fma && want != "fma" && __builtin_cpu_supports("avx512f")) return WSQ_KERNELS(kernels_avx512);
        if (fma) return WSQ_KERNELS(kernels_fma);
#endif
        return WSQ_KERNELS(kernels_generic);
    }();
    return chosen;
}
#undef WSQ_KERNELS

} // namespace

void get_lets(float* newdata, const float* olddata, int len1, int len2, int pitch, int stride,
              const float* hi, int hsz, const float* lo, int lsz, int inv) {
    kernels().get_lets(newdata, olddata, len1, len2, pitch, stride, hi, hsz, lo, lsz, inv);
}

void join_lets(float* newdata, const float* olddata, int len1, int len2, int pitch, int stride,
               const float* hi, int hsz, const float* lo, int lsz, int inv) {
    kernels().join_lets(newdata, olddata, len1, len2, pitch, stride, hi, hsz, lo, lsz, inv);
}

namespace {

struct Passes {
    InPlacePass rows, columns;
};

Passes analysis_passes() {
    return Passes{kernels().analyse_rows, kernels().analyse_columns};
}

Passes synthesis_passes() {
    return Passes{kernels().synthesise_rows, kernels().synthesise_columns};
}

// Where part `part` of `parts` of n lines begins; column ranges split at multiples of 32.
int split(int n, int part, int parts, int grain) {
    if (part >= parts) return n;
    const long long at = static_cast<long long>(n) * part / parts / grain * grain;
    return static_cast<int>(at);
}

struct TreeWalk {
    float* plane;
    int width;
    const wavelet_node* w_tree; // of W_TREELEN nodes, shaped as build_w_tree makes it
    const float *hi, *lo;
    int hsz, lsz;
    Passes passes;
    bool synthesis;
};

// Both passes of node n, shared by `parts` workers: each pass depends on the whole previous one,
// so shared workers meet after each; the split never changes what any output is.
void node_passes(const TreeWalk& t, const wavelet_node& n, int part, int parts, float* scratch, int strip,
                 SpinBarrier* meet) {
    float* base = t.plane + static_cast<std::ptrdiff_t>(n.y) * t.width + n.x;
    auto rows = [&] {
        t.passes.rows(base, t.width, split(n.dy, part, parts, 1), split(n.dy, part + 1, parts, 1), n.dx, t.hi,
                      t.hsz, t.lo, t.lsz, n.ir, scratch, strip);
    };
    auto columns = [&] {
        t.passes.columns(base, t.width, split(n.dx, part, parts, 32), split(n.dx, part + 1, parts, 32), n.dy,
                         t.hi, t.hsz, t.lo, t.lsz, n.ic, scratch, strip);
    };
    if (t.synthesis)
        columns();
    else
        rows();
    if (meet != nullptr) meet->arrive_and_wait();
    if (t.synthesis)
        rows();
    else
        columns();
    if (meet != nullptr) meet->arrive_and_wait();
}

// The tree's fixed shape (see build_w_tree): each node's parent, whose rectangle holds it.
constexpr int kParent[W_TREELEN] = {-1, 0, 0, 0, 1, 1, 4, 4, 4, 4, 5, 5, 5, 5, 1, 14, 14, 14, 14, 15};

// Below the root (about half the work) nodes depend only on their parents in analysis and their
// children in synthesis, so each is done whole by whichever worker takes it next from these
// lists, waiting only where what it needs is still being done.  The lists put the three big
// quarters where two workers can run them side by side and the small nodes where they fill the
// gaps; every list is an order one worker alone may follow.  A node needs only nodes before it in
// its list, taken earlier, so the two workers never wait for each other at once.
constexpr int kAnalysisOrder[W_TREELEN - 1] = {1, 2, 3, 5, 4,  14, 10, 11, 12, 13,
                                               6, 7, 8, 9, 15, 16, 17, 18, 19};
constexpr int kSynthesisOrder[W_TREELEN - 1] = {2, 19, 18, 17, 16, 15, 14, 9, 8, 7,
                                                6, 4,  13, 12, 11, 10, 5,  3, 1};

struct Progress {
    std::atomic<int> next{0};               // the next list entry to be taken
    std::atomic<bool> done[W_TREELEN] = {}; // nodes finished below the root
};

// One worker's part of the walk: the root's passes shared with the other worker (first in
// analysis, last in synthesis), and the nodes below taken one at a time.
void walk(const TreeWalk& t, int part, int parts, float* scratch, int strip, SpinBarrier* meet,
          Progress* progress) {
    const wavelet_node& root = t.w_tree[0];
    if (!t.synthesis) node_passes(t, root, part, parts, scratch, strip, meet);
    const int* order = t.synthesis ? kSynthesisOrder : kAnalysisOrder;
    for (int at; (at = progress->next.fetch_add(1, std::memory_order_relaxed)) < W_TREELEN - 1;) {
        const int k = order[at];
        if (parts > 1) {
            if (!t.synthesis && kParent[k] != 0) wait_for(progress->done[kParent[k]]);
            for (int c = k + 1; t.synthesis && c < W_TREELEN; c++)
                if (kParent[c] == k) wait_for(progress->done[c]);
        }
        node_passes(t, t.w_tree[k], 0, 1, scratch, strip, nullptr);
        progress->done[k].store(true, std::memory_order_release);
    }
    if (t.synthesis) {
        if (meet != nullptr) meet->arrive_and_wait();
        node_passes(t, root, part, parts, scratch, strip, meet);
    }
}

// Runs the walk on one or two threads; false when the scratch cannot be had.
bool run_walk(const TreeWalk& t, int height, int threads) {
    const int workers = threads > 1 ? 2 : 1;
    // Each worker's scratch starts on a cache line: the passes store whole vectors into it, and a
    // vector split over two lines costs much more.
    constexpr size_t kLine = 64 / sizeof(float);
    const size_t floats =
        (static_cast<size_t>(filterbank_scratch_floats(t.width, height, workers)) + kLine - 1) / kLine *
        kLine;
    auto* block = static_cast<float*>(std::calloc(floats * workers + kLine, sizeof(float)));
    if (block == nullptr) return false;
    float* scratch =
        block + (kLine - reinterpret_cast<std::uintptr_t>(block) / sizeof(float) % kLine) % kLine;
    SpinBarrier meet;
    Progress progress;
    // without a second thread the one part does it all (the plane is untouched until both run)
    split_work(threads, [&](int part, int parts) {
        walk(t, part, parts, scratch + static_cast<size_t>(part) * floats,
             filterbank_strip_columns(t.width, workers), parts > 1 ? &meet : nullptr, &progress);
    });
    std::free(block);
    return true;
}

// The second thread of this thread's codec jobs, made on first use and kept until the thread
// ends: a job starts on it without the cost of making a thread, and a job that follows soon after
// another finds it awake.
class Helper {
  public:
    Helper() = default;
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;
    ~Helper() {
        if (!thread_.joinable()) return;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    // Starts job on the helper; false (and nothing started) when no thread can be had.
    bool start(const std::function<void()>* job) {
        if (!thread_.joinable()) {
            try {
                thread_ = std::thread([this] { serve(); });
            } catch (const std::system_error&) {
                return false;
            }
        }
        finished_.store(false, std::memory_order_relaxed);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            job_.store(job, std::memory_order_release);
        }
        wake_.notify_one();
        return true;
    }
    void wait() { wait_for(finished_); }

  private:
    void serve() {
        for (;;) {
            const std::function<void()>* job = nullptr;
            for (int spins = 0; spins < kSpins && job == nullptr; spins++) {
                pause();
                job = job_.load(std::memory_order_acquire);
            }
            if (job == nullptr) {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return stop_ || job_.load(std::memory_order_acquire) != nullptr; });
                if (stop_) return;
                job = job_.load(std::memory_order_acquire);
            }
            job_.store(nullptr, std::memory_order_relaxed);
            (*job)();
            finished_.store(true, std::memory_order_release);
        }
    }

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::atomic<const std::function<void()>*> job_{nullptr};
    std::atomic<bool> finished_{true};
};

} // namespace
namespace {
// Spins, then yields, until done() holds.
template <typename Done> void spin_until(Done done) {
    for (int spins = 0; !done(); spins++) {
        if (spins < kSpins)
            pause();
        else
            std::this_thread::yield();
    }
}
} // namespace

void wait_for(const std::atomic<bool>& flag) {
    spin_until([&] { return flag.load(std::memory_order_acquire); });
}

void SpinBarrier::arrive_and_wait() {
    const unsigned round = round_.load(std::memory_order_acquire);
    if (arrived_.fetch_add(1, std::memory_order_acq_rel) == 1) {
        arrived_.store(0, std::memory_order_relaxed);
        round_.store(round + 1, std::memory_order_release);
        return;
    }
    spin_until([&] { return round_.load(std::memory_order_acquire) != round; });
}

void split_work(int threads, const std::function<void(int part, int parts)>& work) {
    if (threads > 1) {
        static thread_local Helper helper;
        const std::function<void()> second = [&work] { work(1, 2); };
        if (helper.start(&second)) {
            work(0, 2);
            helper.wait();
            return;
        }
        // no second thread to be had (nothing was done yet): do it all here
    }
    work(0, 1);
}

void plane_to_bytes(unsigned char* data, const float* img, int width, int height, int pitch, float m_shift,
                    float r_scale, int threads) {
    auto block = kernels().bytes_block;
    // rows that follow each other in the plane are taken as one long row
    const bool joined = pitch == width;
    const size_t row = joined ? static_cast<size_t>(width) * static_cast<size_t>(height) : width;
    const size_t rows = joined ? 1 : static_cast<size_t>(height);
    constexpr size_t kStep = 256;
    const size_t steps = (row + kStep - 1) / kStep; // a row's
    split_work(threads, [&](int part, int parts) {
        int doubtful[kStep];
        // the steps of all rows, numbered row by row
        for (size_t s = steps * rows * part / parts; s < steps * rows * (part + 1) / parts; s++) {
            const size_t r = s / steps, at = s % steps * kStep;
            const int n = static_cast<int>(row - at < kStep ? row - at : kStep);
            unsigned char* out = data + r * row + at;
            const float* in = img + r * static_cast<size_t>(pitch) + at;
            const int count = block(out, in, n, m_shift, r_scale, doubtful);
            for (int i = 0; i < count; i++)
                conv_img_2_uchar(out + doubtful[i], in + doubtful[i], 1, 1, m_shift, r_scale);
        }
    });
}

void quantize_rows(float* p, int pitch, int n, int rows, float zbin, float qk, uint64_t* nonzero) {
    kernels().quantize_rows(p, pitch, n, rows, zbin, qk, nonzero);
}

float max_magnitude_rect(const float* p, int pitch, int n, int rows, float m) {
    return kernels().max_magnitude_rect(p, pitch, n, rows, m);
}

void floats_of_bytes(float* out, const unsigned char* in, int n, const float* table) {
    kernels().floats_of_bytes(out, in, n, table);
}

void clear_rect(float* p, int pitch, int n, int rows) {
    kernels().clear_rect(p, pitch, n, rows);
}

int wsq_decompose(float* fdata, int width, int height, const wavelet_node* w_tree, int /*w_treelen*/,
                  const float* hifilt, int hisz, const float* lofilt, int losz, int threads) {
    const TreeWalk t{fdata, width, w_tree, hifilt, lofilt, hisz, losz, analysis_passes(), false};
    if (!run_walk(t, height, threads)) {
        report_no_memory("ERROR : wsq_decompose : malloc : fdata1");
        return -94;
    }
    return 0;
}

int wsq_reconstruct(float* fdata, int width, int height, const wavelet_node* w_tree, int /*w_treelen*/,
                    const transform_table* dtt, int threads) {
    if (dtt->lodef == 0 || dtt->lofilt == nullptr) {
        report("ERROR: wsq_reconstruct : Lopass filter coefficients not defined");
        return -95;
    }
    if (dtt->hidef == 0 || dtt->hifilt == nullptr) {
        report("ERROR: wsq_reconstruct : Hipass filter coefficients not defined");
        return -96;
    }
    // The synthesis formula needs odd, centred filters; even-length tables never come from a WSQ
    // encoder we know of and are refused rather than guessed at.
    if (dtt->losize % 2 == 0 || dtt->hisize % 2 == 0) {
        report("ERROR: wsq_reconstruct : unsupported filter lengths %d and %d", dtt->losize, dtt->hisize);
        return -98;
    }
    const TreeWalk t{
        fdata, width, w_tree, dtt->hifilt, dtt->lofilt, dtt->hisize, dtt->losize, synthesis_passes(), true};
    if (!run_walk(t, height, threads)) {
        report_no_memory("ERROR : wsq_reconstruct : malloc : fdata1");
        return -97;
    }
    return 0;
}

} // namespace wsq
