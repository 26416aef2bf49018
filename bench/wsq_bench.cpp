// WSQ encode (0.75 and 2.25 bits per pixel) and decode speed, in megapixels per second, with the
// peak working memory of each call in bytes per pixel.  Runs on a synthetic 800 x 750 ridge picture,
// on the 2000 x 2000 card (see card.h) and on each sample fingerprint when the shared test data is
// present.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "card.h"
#include "wsq.h"

namespace {

using Grey = bench::GreyPicture;

std::vector<Grey> pictures() {
    std::vector<Grey> out{bench::synthetic_ridges(800, 750), bench::fingerprint_card()};
    for (Grey& g : bench::sample_prints())
        out.push_back(std::move(g));
    return out;
}

// The quickest single call of a run.  On a shared machine the mean of a run of short calls takes
// in more of the other tenants' noise than the mean of a few long ones (a 0.3 ms call is often hit
// as a whole, a 15 ms call always in part), so the steady-state speed of a small print and of the
// card compare best by their quickest calls; both figures are reported.
class QuickestCall {
  public:
    void start() { began_ = Clock::now(); }
    void stop() {
        const double s = std::chrono::duration<double>(Clock::now() - began_).count();
        if (s < best_) best_ = s;
    }
    double seconds() const { return best_; }

  private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point began_;
    double best_ = std::numeric_limits<double>::infinity();
};

void report(benchmark::State& state, std::size_t before, int pixels, const QuickestCall& quickest) {
    state.counters["peak_bytes_per_pixel"] =
        static_cast<double>(bench::peak_bytes() - before) / static_cast<double>(pixels);
    state.counters["Mpixel_per_s"] =
        benchmark::Counter(static_cast<double>(pixels) * static_cast<double>(state.iterations()) / 1e6,
                           benchmark::Counter::kIsRate);
    state.counters["quickest_call_Mpixel_per_s"] = static_cast<double>(pixels) / 1e6 / quickest.seconds();
}

void encode(benchmark::State& state, const Grey& g, float rate, int threads) {
    wsq_set_threads(threads);
    std::size_t before = 0;
    int len = 0;
    QuickestCall quickest;
    for (auto _ : state) {
        unsigned char* out = nullptr;
        before = bench::bytes_in_use();
        bench::reset_peak();
        quickest.start();
        if (wsq_encode_mem(&out, &len, rate, g.pixels.data(), g.w, g.h, 8, 500, nullptr) != 0) {
            state.SkipWithError("encode failed");
            return;
        }
        std::free(out);
        quickest.stop();
    }
    report(state, before, g.w * g.h, quickest);
    state.counters["bits_per_pixel"] = len * 8.0 / (g.w * g.h);
}

void decode(benchmark::State& state, const Grey& g, int threads) {
    wsq_set_threads(threads);
    unsigned char* file = nullptr;
    int len = 0;
    if (wsq_encode_mem(&file, &len, 0.75f, g.pixels.data(), g.w, g.h, 8, 500, nullptr) != 0) {
        state.SkipWithError("encode failed");
        return;
    }
    std::size_t before = 0;
    QuickestCall quickest;
    for (auto _ : state) {
        unsigned char* raster = nullptr;
        int w, h, d, ppi, lossy, enc, sw;
        before = bench::bytes_in_use();
        bench::reset_peak();
        quickest.start();
        if (wsq_decode_mem(&raster, &w, &h, &d, &ppi, &lossy, &enc, &sw, file, len) != 0) {
            state.SkipWithError("decode failed");
            break;
        }
        std::free(raster);
        quickest.stop();
    }
    std::free(file);
    report(state, before, g.w * g.h, quickest);
}

} // namespace

int main(int argc, char** argv) {
    static const std::vector<Grey> all = pictures();
    for (const Grey& g : all) {
        // one thread, and two: the case a single conversion or an open in the window meets
        for (int threads : {1, 2}) {
            const std::string suffix = threads == 2 ? "/2_threads" : "";
            benchmark::RegisterBenchmark(("encode_0.75/" + g.name + suffix).c_str(), encode, g, 0.75f,
                                         threads)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("encode_2.25/" + g.name + suffix).c_str(), encode, g, 2.25f,
                                         threads)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("decode/" + g.name + suffix).c_str(), decode, g, threads)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
