// What the batch engines share: the life of a run on a coordinator thread, its stop flag, results
// handed back to the thread that started it, and files spread over worker threads.
#pragma once

#include "picture_pipeline.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace sulcara::batch::detail {

class RunDriver {
  public:
    explicit RunDriver(QObject* owner) : owner_(owner) {}
    ~RunDriver() { stopAndJoin(); }
    RunDriver(const RunDriver&) = delete;
    RunDriver& operator=(const RunDriver&) = delete;

    // Runs body on a thread of its own; false (and nothing started) while a run is going.
    bool start(std::function<void()> body);
    void requestStop() { stop_ = true; }
    bool stopRequested() const { return stop_; }
    const std::atomic<bool>& stopFlag() const { return stop_; }
    bool running() const { return running_; }

    // Runs f on the owner's thread (from any thread); dropped when the owner is gone by then.
    template <typename F> void post(F&& f) {
        QMetaObject::invokeMethod(owner_, std::forward<F>(f), Qt::QueuedConnection);
    }

    // On the owner's thread, as the last thing a run hands back: the run is over.
    void markFinished();
    // Runs the owner thread's events until the run is over or msecs (-1: no limit) have passed.
    bool wait(int msecs);
    // For the owner's destructor: stops the run and waits for its threads.
    void stopAndJoin();

  private:
    QObject* owner_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    bool running_ = false;
    QEventLoop* waiting_ = nullptr;
};

// What one worker thread keeps between its files: its own picture work state (the WSQ codec's
// state is per thread) and the codec's first diagnostic line of the current file.
struct WorkerContext {
    PictureWorkState state;
    QString codecDiagnostic;
    // Whether this worker has files left to convert after the current one (in this pass).
    std::function<bool()> hasMoreWork = [] { return false; };
    // The reason with the codec's own line added, when it wrote one.
    QString withDiagnostic(const QString& reason) const;
};

// 0 asks for one worker per core.
int workerCount(int requested);

// Files in listing order, grouped by the output they write: a group's files are converted one
// after another on one worker, so when several inputs share an output name the last of them wins
// exactly as in a one-by-one run, however the workers are timed.  Groups are ordered largest first
// (by the bytes of their files; ties keep listing order) so that a big file is not left to end a
// run alone on one worker while the others wait; groups are independent, so their order never
// changes what is written.
std::vector<std::vector<QString>> groupByOutput(const std::vector<QString>& files,
                                                const std::function<QString(const QString&)>& outputOf);

// Runs every group on up to `workers` threads (this one included) and returns when all are done,
// or, once stop is set, when the files being converted are finished.
void runGroups(const std::vector<std::vector<QString>>& groups, int workers, const std::atomic<bool>& stop,
               const std::function<void(const QString&, WorkerContext&)>& convert);

} // namespace sulcara::batch::detail
