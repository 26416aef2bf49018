/*
 * Manages one run at a time for an engine object and spreads its files over worker threads. start
 * launches the coordinator thread; the body posts its results through post, and markFinished,
 * called on the owner's thread, joins that thread and wakes any wait. groupByOutput orders the
 * inputs into groups, and runGroups lets each worker thread claim whole groups through a shared
 * atomic index until none are left or the stop flag is set.
 */
#include "run_driver.h"

#include "wsq.h"

#include <QFileInfo>
#include <QHash>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace sulcara::batch::detail {

bool RunDriver::start(std::function<void()> body) {
    if (running_) return false;
    // A previous run's thread may still need joining, since markFinished is what joins it and may
    // not have run.
    if (thread_.joinable()) thread_.join();
    stop_ = false;
    running_ = true;
    thread_ = std::thread(std::move(body));
    return true;
}

void RunDriver::markFinished() {
    if (thread_.joinable()) thread_.join();
    running_ = false;
    // Ends the loop of a wait in progress, so waitForFinished returns as soon as the run is over.
    if (waiting_ != nullptr) waiting_->quit();
}

bool RunDriver::wait(int msecs) {
    if (!running_) return true;
    QEventLoop loop;
    // Saving and restoring the outer loop lets wait calls nest; markFinished quits only the
    // innermost one.
    QEventLoop* outer = waiting_;
    waiting_ = &loop;
    // The timer is parented to this loop, so a timeout ends only this wait.
    if (msecs >= 0) QTimer::singleShot(msecs, &loop, &QEventLoop::quit);
    loop.exec();
    waiting_ = outer;
    return !running_;
}

void RunDriver::stopAndJoin() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

QString WorkerContext::withDiagnostic(const QString& reason) const {
    return codecDiagnostic.isEmpty() ? reason : QStringLiteral("%1 (%2)").arg(reason, codecDiagnostic);
}

int workerCount(int requested) {
    return requested > 0 ? requested : std::max(1, QThread::idealThreadCount());
}

std::vector<std::vector<QString>> groupByOutput(const std::vector<QString>& files,
                                                const std::function<QString(const QString&)>& outputOf) {
    std::vector<std::vector<QString>> groups;
    QHash<QString, size_t> groupOfOutput;
    for (const QString& file : files) {
        const QString output = outputOf(file);
        const auto found = groupOfOutput.constFind(output);
        // Inputs that share an output join the first group made for it and keep listing order
        // inside it.
        if (found != groupOfOutput.cend()) {
            groups[*found].push_back(file);
        } else {
            groupOfOutput.insert(output, groups.size());
            groups.push_back({file});
        }
    }
    std::vector<std::pair<qint64, size_t>> sizes;
    for (size_t i = 0; i < groups.size(); ++i) {
        qint64 bytes = 0;
        for (const QString& file : groups[i])
            bytes += QFileInfo(file).size();
        sizes.emplace_back(bytes, i);
    }
    // Files a (10 bytes), b (30) and c (10), with a and c sharing an output, give groups {a,c} of
    // 20 bytes and {b} of 30, ordered {b}, {a,c}.
    std::stable_sort(sizes.begin(), sizes.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::vector<QString>> ordered;
    ordered.reserve(groups.size());
    for (const auto& [bytes, index] : sizes)
        ordered.push_back(std::move(groups[index]));
    return ordered;
}

namespace {

void keepFirstLine(const char* line, void* context) {
    auto* worker = static_cast<WorkerContext*>(context);
    // Only the first line per file is kept, and work clears it before each file.
    if (worker->codecDiagnostic.isEmpty()) worker->codecDiagnostic = QString::fromLocal8Bit(line).trimmed();
}

void work(const std::vector<std::vector<QString>>& groups, std::atomic<size_t>& next,
          const std::atomic<bool>& stop, const std::function<void(const QString&, WorkerContext&)>& convert) {
    WorkerContext worker;
    // The codec's lines belong in the failed file's reason, not loose on stderr.
    wsq_set_diagnostic_sink(&keepFirstLine, &worker);
    size_t index = 0, position = 0;
    // Captures index and position by reference, so it reports on the file this worker is
    // converting at that moment.
    worker.hasMoreWork = [&] { return position + 1 < groups[index].size() || next < groups.size(); };
    // The atomic fetch-add gives each group to exactly one worker; stop is checked only between
    // files, so the file being converted finishes.
    for (index = next++; index < groups.size() && !stop; index = next++) {
        for (position = 0; position < groups[index].size() && !stop; ++position) {
            worker.codecDiagnostic.clear();
            convert(groups[index][position], worker);
        }
    }
    wsq_set_diagnostic_sink(nullptr, nullptr);
}

} // namespace

void runGroups(const std::vector<std::vector<QString>>& groups, int workers, const std::atomic<bool>& stop,
               const std::function<void(const QString&, WorkerContext&)>& convert) {
    std::atomic<size_t> next{0};
    // 3 groups and 8 workers give 3 threads, 2 of them helpers; with no groups, no helper starts
    // and work returns at once.
    const size_t threadsUsed = std::min(groups.size(), static_cast<size_t>(std::max(1, workers)));
    const size_t helpers = threadsUsed > 0 ? threadsUsed - 1 : 0; // this thread is one of them
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    for (size_t i = 0; i < helpers; ++i)
        threads.emplace_back([&] { work(groups, next, stop, convert); });
    work(groups, next, stop, convert);
    for (std::thread& thread : threads)
        thread.join();
}

} // namespace sulcara::batch::detail
