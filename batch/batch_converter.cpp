/*
 * Runs a batch conversion. run walks the file type table in order, lists each chosen type's files,
 * groups them by the output path each would write, and hands the groups to worker threads, which
 * open and save each file in convertFile. Workers share the run summary and the pass counts, and
 * change them only under the pass's mutex. Every signal is posted through the driver, so it is
 * emitted on the converter's own thread. handOverPicture limits which converted pictures travel
 * with fileConverted, and fileDone reports progress after each file.
 */
#include "batch_converter.h"

#include "run_driver.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <mutex>
#include <new>

namespace sulcara::batch {

namespace {

// The least time between two pictures handed over: the eye cannot follow more.
constexpr qint64 kPictureIntervalMs = 100;

void sortByPath(std::vector<FileFailure>* failures) {
    std::stable_sort(failures->begin(), failures->end(),
                     [](const FileFailure& a, const FileFailure& b) { return a.path < b.path; });
}

} // namespace

int progressPercent(int done, int count) {
    // A pass of zero or one file shows 100, which also keeps the division below from dividing by
    // zero.
    if (count <= 1) return 100;
    // Half-to-even rounding is done in integers. For example, done 2 of 9 gives 100 / 8 = 12 with
    // a rest of 4; twice the rest equals 8 and 12 is even, so the result stays 12. Done 0 counts
    // like done 1.
    const long long numerator = static_cast<long long>(std::max(done - 1, 0)) * 100;
    const long long denominator = count - 1;
    long long quotient = numerator / denominator;
    const long long twiceRest = 2 * (numerator % denominator);
    if (twiceRest > denominator || (twiceRest == denominator && quotient % 2 == 1)) ++quotient;
    return static_cast<int>(quotient);
}

QString outputPathFor(const QString& input, const QString& outputDirectory, FileType outputType) {
    return withForcedExtension(QDir(outputDirectory).filePath(QFileInfo(input).fileName()), outputType);
}

// One type's pass: its counts and the lock that keeps the summary and the order of progress
// reports straight while several workers finish files.
struct BatchConverter::Pass {
    FileType format;
    QString mask;
    int count = 0;
    int done = 0;
    std::mutex lock;
};

BatchConverter::BatchConverter(QObject* parent)
    : QObject(parent), driver_(std::make_unique<detail::RunDriver>(this)) {
    clock_.start();
}

BatchConverter::~BatchConverter() {
    // The workers use this object's members until they are joined.
    driver_->stopAndJoin();
}

void BatchConverter::start(const ConversionJob& job) {
    // The lambda holds its own copy of the job, so the caller may change or drop its job once
    // start returns.
    driver_->start([this, job] { run(job); });
}

void BatchConverter::requestStop() {
    driver_->requestStop();
}

bool BatchConverter::isRunning() const {
    return driver_->running();
}

bool BatchConverter::waitForFinished(int msecs) {
    return driver_->wait(msecs);
}

void BatchConverter::run(const ConversionJob& job) {
    RunSummary summary;
    const int workers = detail::workerCount(job.workers);
    QString reason;
    // A failed output folder is recorded as a listing failure, and the loop then breaks before any
    // pass lists files.
    if (!createOutputDirectory(job.outputDirectory, &reason)) {
        summary.listingFailed = true;
        summary.listingError = QStringLiteral("cannot create %1: %2").arg(job.outputDirectory, reason);
    }
    for (const FileTypeRow& row : fileTypeTable()) {
        // Types not chosen are skipped. Passes follow the table's order, not the order of
        // job.inputTypes.
        if (std::find(job.inputTypes.begin(), job.inputTypes.end(), row.type) == job.inputTypes.end())
            continue;
        // A stop is checked here only between passes; within a pass, runGroups is given the stop
        // flag.
        if (driver_->stopRequested() || summary.listingFailed) break;
        const QString mask = QString::fromLatin1(row.mask);
        FileListing listing = listMatchingFiles(
            job.inputDirectory, searchMasksOf(row.type).join(QLatin1Char(';')), job.includeSubdirectories);
        if (!listing.ok) {
            summary.listingFailed = true;
            summary.listingError = listing.error;
            break;
        }
        // Unreadable folders are reported as failures but do not add to listed.
        for (const FileFailure& folder : listing.unreadable) {
            summary.failed.push_back(folder);
            driver_->post([this, folder] { emit fileFailed(folder.path, folder.reason); });
        }
        Pass pass;
        pass.format = row.type;
        pass.mask = mask;
        pass.count = static_cast<int>(listing.files.size());
        summary.listed += pass.count;
        const FormatProgress started{row.type, mask, 0, pass.count, 0};
        driver_->post([this, started] { emit formatStarted(started); });
        const auto groups = detail::groupByOutput(listing.files, [&job](const QString& input) {
            return outputPathFor(input, job.outputDirectory, job.outputType);
        });
        detail::runGroups(groups, workers, driver_->stopFlag(),
                          [&](const QString& input, detail::WorkerContext& worker) {
                              // pass and summary are shared by every worker of the pass;
                              // convertFile changes them only while holding pass.lock.
                              convertFile(input, job, pass, summary, worker);
                          });
    }
    // stopped is set whenever a stop was requested, even if every file had already finished.
    summary.stopped = driver_->stopRequested();
    sortByPath(&summary.failed);
    // The driver is marked finished on the converter's thread just before finished is emitted.
    driver_->post([this, summary] {
        driver_->markFinished();
        emit finished(summary);
    });
}

void BatchConverter::convertFile(const QString& input, const ConversionJob& job, Pass& pass,
                                 RunSummary& summary, detail::WorkerContext& worker) {
    QString failure;
    QString written;
    QImage picture;
    // Only running out of memory is caught; the file is then reported as failed and the run goes
    // on.
    try {
        const OpenResult opened = worker.state.openFile(input);
        if (!opened.opened()) {
            failure = worker.withDiagnostic(opened.reason);
        } else {
            const SaveResult saved = worker.state.saveToFile(
                opened.picture, QDir(job.outputDirectory).filePath(QFileInfo(input).fileName()),
                job.outputType, job.wsq);
            if (saved.saved()) {
                written = saved.writtenPath;
                picture = opened.picture;
            } else {
                failure = worker.withDiagnostic(
                    QStringLiteral("cannot save %1: %2").arg(saved.writtenPath, saved.reason));
            }
        }
    } catch (const std::bad_alloc&) {
        failure = QStringLiteral("not enough memory");
    }

    // One lock covers the summary update, the hand-over decision and fileDone, so progress posts
    // leave in the order of done.
    std::lock_guard<std::mutex> hold(pass.lock);
    if (failure.isEmpty()) {
        ++summary.converted;
        // A picture that is not handed over is released here, so only pictures actually sent stay
        // alive inside the posted call.
        if (!handOverPicture(!worker.hasMoreWork())) picture = QImage();
        const bool carriesPicture = !picture.isNull();
        driver_->post([this, input, written, picture, carriesPicture] {
            // The flag clears on the receiving thread when the picture is emitted, which lets the
            // next picture go.
            if (carriesPicture) pictureInFlight_ = false;
            emit fileConverted(input, written, picture);
        });
    } else {
        summary.failed.push_back({input, failure});
        driver_->post([this, input, failure] { emit fileFailed(input, failure); });
    }
    fileDone(pass);
}

// Called under the pass's lock.
bool BatchConverter::handOverPicture(bool lastOfWorker) {
    const qint64 now = clock_.elapsed();
    // With the last picture sent at 1000 ms, a file finishing at 1050 ms sends none; at 1120 ms,
    // with no picture in flight, it sends one. A worker's last file always sends.
    if (!lastOfWorker && (pictureInFlight_ || now - lastPictureAt_ < kPictureIntervalMs)) return false;
    pictureInFlight_ = true;
    lastPictureAt_ = now;
    return true;
}

void BatchConverter::fileDone(Pass& pass) {
    // done counts failed files as well as converted ones.
    ++pass.done;
    const FormatProgress now{pass.format, pass.mask, pass.done, pass.count,
                             progressPercent(pass.done, pass.count)};
    driver_->post([this, now] { emit progress(now); });
}

} // namespace sulcara::batch
