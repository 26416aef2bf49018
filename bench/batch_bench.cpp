// The converter engine over 40 real prints (the shared sample fingerprints, repeated), into WSQ:
// with one worker and with two, side by side, and the engine's own cost (listing, scheduling,
// progress and hand-over) against the bare conversion of the same files one after another.
// Goals on a two-core machine: two workers at least 1.8 times as fast as one; the engine's own
// cost under 2 % of the conversion time.
#include "batch_converter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>

namespace {

using namespace sulcara;
using namespace sulcara::batch;

constexpr int kPrints = 40;

// CPU time of the whole process (every thread), in milliseconds: unlike the time on the clock it
// does not grow when other work on the machine takes the cores away.
double processCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

struct Workspace {
    QTemporaryDir root;
    QString in() const { return root.filePath(QStringLiteral("in")); }
    QString out() const { return root.filePath(QStringLiteral("out")); }
    std::vector<QString> files;
};

// The sample prints copied into a fresh folder until there are 40 of them; null without samples.
std::unique_ptr<Workspace> makeWorkspace() {
    const QDir samples(QStringLiteral(SULCARA_TESTDATA_DIR "/fingerprints"));
    const QStringList names = samples.entryList(QDir::Files, QDir::Name);
    if (names.isEmpty()) return nullptr;
    auto space = std::make_unique<Workspace>();
    QDir().mkpath(space->in());
    QDir().mkpath(space->out());
    for (int i = 0; i < kPrints; ++i) {
        const QString& name = names[i % names.size()];
        const QString copy = space->in() + QStringLiteral("/%1_%2").arg(i / names.size()).arg(name);
        if (!QFile::copy(samples.filePath(name), copy)) return nullptr;
        space->files.push_back(copy);
    }
    std::sort(space->files.begin(), space->files.end());
    return space;
}

Workspace* workspace() {
    static const std::unique_ptr<Workspace> space = makeWorkspace();
    return space.get();
}

std::vector<FileType> allTypes() {
    std::vector<FileType> types;
    for (const FileTypeRow& row : fileTypeTable())
        types.push_back(row.type);
    return types;
}

// One run of the engine over the prints; the number of files converted.
int runEngine(const Workspace& space, int workers) {
    ConversionJob job;
    job.inputDirectory = space.in();
    job.outputDirectory = space.out();
    job.inputTypes = allTypes();
    job.workers = workers;
    int converted = 0;
    BatchConverter converter;
    QObject::connect(&converter, &BatchConverter::finished,
                     [&converted](const RunSummary& s) { converted = s.converted; });
    converter.start(job);
    converter.waitForFinished();
    return converted;
}

// The same files opened and saved one after another on one thread of their own, as the engine's
// single worker does (a thread other than the main one also allocates from a malloc arena of its
// own, which changes the cost of the large picture buffers: the comparison keeps that equal), in
// the engine's order (largest first), which also changes what the allocator has to do.
bool runBare(const Workspace& space) {
    std::vector<QString> files = space.files;
    std::stable_sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
        return QFileInfo(a).size() > QFileInfo(b).size();
    });
    bool allSaved = true;
    std::thread worker([&] {
        PictureWorkState work;
        for (const QString& file : files) {
            const OpenResult opened = work.openFile(file);
            allSaved = allSaved && opened.opened() &&
                       work.saveToFile(opened.picture, outputPathFor(file, space.out(), FileType::Wsq),
                                       FileType::Wsq, {})
                           .saved();
        }
    });
    worker.join();
    return allSaved;
}

void engine(benchmark::State& state) {
    Workspace* space = workspace();
    if (space == nullptr) {
        state.SkipWithError("no sample fingerprints in " SULCARA_TESTDATA_DIR);
        return;
    }
    int converted = 0;
    const double cpuBefore = processCpuMs();
    for (auto _ : state)
        converted = runEngine(*space, static_cast<int>(state.range(0)));
    if (converted != kPrints) state.SkipWithError("not every print was converted");
    state.counters["process_cpu_ms"] = (processCpuMs() - cpuBefore) / double(state.iterations());
    state.counters["files/s"] =
        benchmark::Counter(double(kPrints) * state.iterations(), benchmark::Counter::kIsRate);
}

void bare(benchmark::State& state) {
    Workspace* space = workspace();
    if (space == nullptr) {
        state.SkipWithError("no sample fingerprints in " SULCARA_TESTDATA_DIR);
        return;
    }
    const double cpuBefore = processCpuMs();
    for (auto _ : state)
        if (!runBare(*space)) state.SkipWithError("a print could not be converted");
    state.counters["process_cpu_ms"] = (processCpuMs() - cpuBefore) / double(state.iterations());
    state.counters["files/s"] =
        benchmark::Counter(double(kPrints) * state.iterations(), benchmark::Counter::kIsRate);
}

// The comparisons themselves, measured in pairs: the speed of this shared machine drifts by tens of
// percent from one second to the next, so each iteration runs the bare conversion and the engine
// with one and with two workers back to back (in turn in every order) and only the sums are compared.
void paired(benchmark::State& state) {
    Workspace* space = workspace();
    if (space == nullptr) {
        state.SkipWithError("no sample fingerprints in " SULCARA_TESTDATA_DIR);
        return;
    }
    double sums[3] = {0, 0, 0}; // bare, one worker, two workers
    int round = 0;
    for (auto _ : state) {
        for (int k = 0; k < 3; ++k) {
            const int which = (k + round) % 3;
            QElapsedTimer clock;
            clock.start();
            const bool ok = which == 0 ? runBare(*space) : runEngine(*space, which) == kPrints;
            sums[which] += clock.nsecsElapsed() / 1e6;
            if (!ok) state.SkipWithError("a print could not be converted");
        }
        ++round;
    }
    state.counters["bare_ms"] = sums[0] / state.iterations();
    state.counters["one_worker_ms"] = sums[1] / state.iterations();
    state.counters["two_workers_ms"] = sums[2] / state.iterations();
    state.counters["speedup_2_over_1"] = sums[1] / sums[2];
    state.counters["engine_cost_pct"] = (sums[1] - sums[0]) / sums[0] * 100;
}

// Keeps the median time of each benchmark for the comparison printed at the end.
class ComparingReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_name.function_name == "paired" && run.run_type == Run::RT_Iteration)
                paired_ = run.counters;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                const std::string name = run.run_name.function_name + "/" + run.run_name.args;
                medians_[name] = run.GetAdjustedRealTime();
                const auto cpu = run.counters.find("process_cpu_ms");
                if (cpu != run.counters.end()) cpuMedians_[name] = cpu->second.value;
            }
        }
    }
    void printComparison() const {
        if (!paired_.empty()) {
            const auto value = [this](const char* name) { return paired_.at(name).value; };
            std::printf("\npaired runs: bare %.1f ms, 1 worker %.1f ms, 2 workers %.1f ms\n",
                        value("bare_ms"), value("one_worker_ms"), value("two_workers_ms"));
            std::printf(
                "2 workers against 1: %.2fx (goal >= 1.8x); engine's own cost: %+.2f %% (goal < 2 %%)\n",
                value("speedup_2_over_1"), value("engine_cost_pct"));
        }
        const auto time = [this](const std::string& name) {
            const auto found = medians_.find(name);
            return found == medians_.end() ? 0.0 : found->second;
        };
        const double one = time("engine/1"), two = time("engine/2"), alone = time("bare/");
        if (one <= 0 || two <= 0 || alone <= 0) return;
        std::printf("\n%-34s %10.1f ms\n%-34s %10.1f ms\n%-34s %10.1f ms\n", "bare conversion, one thread",
                    alone, "engine, 1 worker", one, "engine, 2 workers", two);
        std::printf("2 workers against 1: %.2fx (goal >= 1.8x)\n", one / two);
        std::printf("engine's own cost: %+.2f %% of the conversion time, %+.2f ms a file (goal < 2 %%)\n",
                    (one - alone) / alone * 100, (one - alone) / kPrints);
        const auto cpu = [this](const std::string& name) {
            const auto found = cpuMedians_.find(name);
            return found == cpuMedians_.end() ? 0.0 : found->second;
        };
        const double cpuOne = cpu("engine/1"), cpuAlone = cpu("bare/");
        if (cpuOne > 0 && cpuAlone > 0)
            std::printf("in CPU time of all threads: engine %.1f ms, bare %.1f ms, own cost %+.2f %%\n",
                        cpuOne, cpuAlone, (cpuOne - cpuAlone) / cpuAlone * 100);
    }

  private:
    std::map<std::string, double> medians_;
    std::map<std::string, double> cpuMedians_;
    benchmark::UserCounters paired_;
};

} // namespace

BENCHMARK(engine)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(paired)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);
BENCHMARK(bare)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv); // the engine hands its results over through the event loop
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ComparingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printComparison();
    benchmark::Shutdown();
    return 0;
}
