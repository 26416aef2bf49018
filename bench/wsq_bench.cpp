// WSQ encode (0.75 and 2.25 bits per pixel) and decode speed, in megapixels per second, with the
// peak working memory of each call in bytes per pixel.  Runs on the sample fingerprints when the
// shared test data is present, and always on a synthetic 800 x 750 ridge picture.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QImage>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "picture_io.h"
#include "wsq.h"

namespace {

struct Grey {
    std::string name;
    int w, h;
    std::vector<unsigned char> pixels;
};

Grey synthetic_ridges(int w, int h) {
    Grey g{"synthetic_800x750", w, h, std::vector<unsigned char>(static_cast<size_t>(w) * h)};
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> noise(-8, 8);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const double r = std::hypot(x - w / 2.0, y - h / 2.0);
            const double v = 128 + 90 * std::sin(r / 3.2 + 0.4 * std::sin(x / 37.0)) + noise(rng);
            g.pixels[static_cast<size_t>(y) * w + x] =
                static_cast<unsigned char>(std::fmax(0, std::fmin(255, v)));
        }
    return g;
}

std::vector<Grey> pictures() {
    std::vector<Grey> out{synthetic_ridges(800, 750)};
    const QDir dir(QStringLiteral(SULCARA_TESTDATA_DIR "/fingerprints"));
    for (const QString& name : dir.entryList({"*.tif", "*.bmp"}, QDir::Files, QDir::Name)) {
        const QImage img(dir.filePath(name));
        if (img.isNull()) continue;
        out.push_back({name.toStdString(), img.width(), img.height(), sulcara::greyRaster(img)});
    }
    return out;
}

void report_memory(benchmark::State& state, std::size_t before, int pixels) {
    state.counters["peak_bytes_per_pixel"] =
        static_cast<double>(bench::peak_bytes() - before) / static_cast<double>(pixels);
    state.counters["Mpixel_per_s"] =
        benchmark::Counter(static_cast<double>(pixels) * static_cast<double>(state.iterations()) / 1e6,
                           benchmark::Counter::kIsRate);
}

void encode(benchmark::State& state, const Grey& g, float rate) {
    std::size_t before = 0;
    int len = 0;
    for (auto _ : state) {
        unsigned char* out = nullptr;
        before = bench::bytes_in_use();
        bench::reset_peak();
        if (wsq_encode_mem(&out, &len, rate, g.pixels.data(), g.w, g.h, 8, 500, nullptr) != 0) {
            state.SkipWithError("encode failed");
            return;
        }
        std::free(out);
    }
    report_memory(state, before, g.w * g.h);
    state.counters["bits_per_pixel"] = len * 8.0 / (g.w * g.h);
}

void decode(benchmark::State& state, const Grey& g) {
    unsigned char* file = nullptr;
    int len = 0;
    if (wsq_encode_mem(&file, &len, 0.75f, g.pixels.data(), g.w, g.h, 8, 500, nullptr) != 0) {
        state.SkipWithError("encode failed");
        return;
    }
    std::size_t before = 0;
    for (auto _ : state) {
        unsigned char* raster = nullptr;
        int w, h, d, ppi, lossy, enc, sw;
        before = bench::bytes_in_use();
        bench::reset_peak();
        if (wsq_decode_mem(&raster, &w, &h, &d, &ppi, &lossy, &enc, &sw, file, len) != 0) {
            state.SkipWithError("decode failed");
            break;
        }
        std::free(raster);
    }
    std::free(file);
    report_memory(state, before, g.w * g.h);
}

} // namespace

int main(int argc, char** argv) {
    static const std::vector<Grey> all = pictures();
    for (const Grey& g : all) {
        benchmark::RegisterBenchmark(("encode_0.75/" + g.name).c_str(), encode, g, 0.75f)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("encode_2.25/" + g.name).c_str(), encode, g, 2.25f)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("decode/" + g.name).c_str(), decode, g)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
