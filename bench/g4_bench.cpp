// Group 4 coding and decoding of a signature-like and a page-like raster, by our codec and by
// libtiff's (in memory through TIFFClientOpen, so file I/O plays no part), with the time ratio of
// each pair printed after the run: libtiff's CPU time / ours, above 1 when ours is faster (CPU time
// rather than wall time, so that other work on a shared machine does not tilt the ratio).
//
//   build/bench/g4_bench --benchmark_min_time=0.5
#include "g4_test_raster.h"
#include "g4_tiff_memory.h"
#include "grp4.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// Setup data for one raster, built once and shared by its four benchmarks.
struct Fixture {
    TestRaster raster;
    std::vector<unsigned char> stream;    // our coding
    std::vector<unsigned char> tiff_file; // libtiff's, as a whole TIFF file
};

// Codes the raster with both codecs and checks only that our stream is non-empty and that
// libtiff's file decodes back to the same bits; any mismatch aborts before a benchmark runs.
Fixture make_fixture(TestRaster raster) {
    Fixture fixture{std::move(raster), {}, {}};
    fixture.stream = grp4_encode(fixture.raster);
    fixture.tiff_file = tiff_encode_g4_file(fixture.raster.bits, fixture.raster.width, fixture.raster.height);
    const auto decoded = tiff_decode_g4_file(fixture.tiff_file);
    if (fixture.stream.empty() || !decoded || *decoded != fixture.raster.bits) {
        std::fprintf(stderr, "the two codecs disagree on the benchmark raster\n");
        std::abort();
    }
    return fixture;
}

const Fixture& signature_fixture() {
    // Function-local static, so the raster and both codings are built on first use, not per
    // iteration or at start-up.
    static const Fixture fixture = make_fixture(signature_like_raster(2000, 800, 1));
    return fixture;
}

const Fixture& page_fixture() {
    static const Fixture fixture = make_fixture(page_like_raster(2480, 3508, 2));
    return fixture;
}

// Throughput counts the raster's bit buffer per iteration for all four benchmarks, and coded_bytes
// is always our stream's size, even on libtiff runs, so the rows compare alike.
void count_raster(benchmark::State& state, const Fixture& fixture) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(fixture.raster.bits.size()));
    state.counters["coded_bytes"] = static_cast<double>(fixture.stream.size());
}

void encode_ours(benchmark::State& state, const Fixture& (*fixture_of)()) {
    const Fixture& fixture = fixture_of();
    const TestRaster& raster = fixture.raster;
    // Sized once from the codec's bound and reused, so no allocation is timed.
    std::vector<unsigned char> out(
        static_cast<size_t>(grp4comp_max_output_bytes(raster.width, raster.height)));
    for (auto _ : state) {
        int length = 0;
        if (grp4comp_grp4comp(raster.bits.data(), static_cast<int>(raster.bits.size()), raster.width,
                              raster.height, out.data(), static_cast<int>(out.size()), &length) != GRP4_OK)
            state.SkipWithError("coding failed");
        benchmark::DoNotOptimize(out.data());
    }
    count_raster(state, fixture);
}

void encode_libtiff(benchmark::State& state, const Fixture& (*fixture_of)()) {
    const Fixture& fixture = fixture_of();
    const TestRaster& raster = fixture.raster;
    std::vector<unsigned char> file;
    // Reserved outside the timed loop at twice the size of the file made at setup.
    file.reserve(fixture.tiff_file.size() * 2);
    for (auto _ : state) {
        if (!tiff_encode_g4_file_into(raster.bits.data(), raster.bits.size(), raster.width, raster.height,
                                      file))
            state.SkipWithError("libtiff coding failed");
        benchmark::DoNotOptimize(file.data());
    }
    count_raster(state, fixture);
}

void decode_ours(benchmark::State& state, const Fixture& (*fixture_of)()) {
    const Fixture& fixture = fixture_of();
    const TestRaster& raster = fixture.raster;
    std::vector<unsigned char> out(raster.bits.size());
    for (auto _ : state) {
        int length = 0;
        // Decodes the stream made at setup; out has room for the raster's bits.
        if (grp4deco_grp4decomp(fixture.stream.data(), static_cast<int>(fixture.stream.size()), raster.width,
                                raster.height, out.data(), &length) != GRP4_OK)
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(out.data());
    }
    count_raster(state, fixture);
}

void decode_libtiff(benchmark::State& state, const Fixture& (*fixture_of)()) {
    const Fixture& fixture = fixture_of();
    std::vector<unsigned char> out(fixture.raster.bits.size());
    for (auto _ : state) {
        if (!tiff_decode_g4_file_into(fixture.tiff_file.data(), fixture.tiff_file.size(), out.data(),
                                      out.size()))
            state.SkipWithError("libtiff decoding failed");
        benchmark::DoNotOptimize(out.data());
    }
    count_raster(state, fixture);
}

// The ratio printout depends on these names: each ours benchmark needs a libtiff twin with the
// same label after the slash.
BENCHMARK_CAPTURE(encode_ours, signature_2000x800, signature_fixture);
BENCHMARK_CAPTURE(encode_libtiff, signature_2000x800, signature_fixture);
BENCHMARK_CAPTURE(decode_ours, signature_2000x800, signature_fixture);
BENCHMARK_CAPTURE(decode_libtiff, signature_2000x800, signature_fixture);
BENCHMARK_CAPTURE(encode_ours, page_2480x3508, page_fixture);
BENCHMARK_CAPTURE(encode_libtiff, page_2480x3508, page_fixture);
BENCHMARK_CAPTURE(decode_ours, page_2480x3508, page_fixture);
BENCHMARK_CAPTURE(decode_libtiff, page_2480x3508, page_fixture);

// The console report, plus the time of every run kept by name for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // Stores the CPU time of each error-free run under its full name before the console prints it;
    // a later run with the same name overwrites the earlier one.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (!run.error_occurred) times_[run.benchmark_name()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() const {
        std::printf("\nlibtiff CPU time / our CPU time (above 1: ours is faster)\n");
        for (const auto& [name, ours] : times_) {
            // Walks only our runs and looks up each one's libtiff twin.
            if (name.rfind("encode_ours", 0) != 0 && name.rfind("decode_ours", 0) != 0) continue;
            std::string theirs_name = name;
            // Swaps the four letters at offset 7: encode_ours/page_2480x3508 becomes
            // encode_libtiff/page_2480x3508.
            theirs_name.replace(7, 4, "libtiff");
            const auto theirs = times_.find(theirs_name);
            // A missing twin or a zero time is skipped, so there is no division by zero.
            if (theirs != times_.end() && ours > 0)
                std::printf("  %-40s %.2f\n", name.substr(0, 6).append(name.substr(11)).c_str(),
                            theirs->second / ours);
        }
    }

  private:
    // Ordered map, so the ratios print sorted by benchmark name.
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv) {
    // A null handler silences libtiff warnings so they do not interleave with the report.
    TIFFSetWarningHandler(nullptr);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Printed after every benchmark has run, once all times are stored.
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
