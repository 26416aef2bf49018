/*
 * Converts every matching file under a reference tree on worker threads and reports each outcome
 * back to the owning object's thread. decodeWsqTree and encodePgmTree each start run on the
 * driver's coordinator thread. run lists the inputs, groups them by output path and hands them to
 * runGroups, which calls decodeToPgm or encodeToWsq once per file. Every outcome passes through
 * finishFile, which updates one Shared record under its mutex and posts the per-file signals. When
 * the workers are done, run optionally writes the archive, sorts the failures and posts finished
 * as its last step.
 */
#include "certification_run.h"

#include "file_io.h"
#include "file_types.h"
#include "pgm.h"
#include "run_driver.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <mutex>
#include <new>

namespace sulcara::batch {

namespace {

// The bit rates of run 2 and the folders (the rate times 100) that take their files.
constexpr struct {
    double bitrate;
    const char* folder;
} kEncodings[] = {{0.75, "encode/75"}, {2.25, "encode/225"}};

QString withExtension(const QString& path, const QString& extension) {
    // Cuts off as many characters as extensionOf reports and appends the new extension; with
    // extensionOf giving ".wsq" for "/out/sub/a.wsq", the result is "/out/sub/a.pgm".
    return path.left(path.size() - extensionOf(path).size()) + extension;
}

QString pgmPathFor(const QString& input, const QString& reference, const QString& results) {
    // Keeps the input's place in the tree: reference "/ref", input "/ref/sub/a.wsq" and results
    // "/out" give "/out/sub/a.pgm".
    return withExtension(QDir(results).filePath(relativePath(reference, input)), QStringLiteral(".pgm"));
}

QString wsqPathFor(const QString& input, const QString& results, const char* folder) {
    // Only the file name is kept, so "/ref/x/a.pgm" and "/ref/y/a.pgm" both map to
    // "/out/encode/75/a.wsq"; groupByOutput puts such inputs on one worker so the last one in
    // listing order wins.
    return withForcedExtension(
        QDir(results).filePath(QLatin1String(folder) + QLatin1Char('/') + QFileInfo(input).fileName()),
        FileType::Wsq);
}

// One WSQ file into a grey map; the reason when it failed (nothing is written then).
QString decodeToPgm(const QString& input, const QString& output, detail::WorkerContext& worker) {
    PictureWorkState& state = worker.state;
    QString reason;
    if (state.readSource(input, &reason) != OpenStatus::Opened) return reason;
    const OpenResult decoded = state.decodeSource(input);
    if (!decoded.opened()) return worker.withDiagnostic(decoded.reason);
    const std::vector<unsigned char> pgm =
        encodePgm(state.output_data_stream.get(), state.width, state.height);
    const QByteArray bytes(reinterpret_cast<const char*>(pgm.data()), static_cast<qsizetype>(pgm.size()));
    // Made for each file, because a relative path can name subfolders that do not exist under the
    // results folder yet.
    if (!createOutputDirectory(QFileInfo(output).path(), &reason) ||
        !writeFileAtomically(output, bytes, &reason))
        return QStringLiteral("cannot write %1: %2").arg(output, reason);
    return QString();
}

// One grey map into WSQ at both bit rates; both files are written, or neither.
QString encodeToWsq(const QString& input, const QString& results, detail::WorkerContext& worker) {
    PictureWorkState& state = worker.state;
    QString reason;
    QByteArray bytes;
    if (!readWholeFile(input, &bytes, &reason)) return reason;
    if (bytes.isEmpty()) return QStringLiteral("the file is empty");
    GreyRaster grey;
    std::string why;
    if (!parseCertificationPgm(reinterpret_cast<const unsigned char*>(bytes.constData()),
                               static_cast<size_t>(bytes.size()), &grey, &why))
        return QString::fromStdString(why);
    // Releases the raw file bytes before the two encodes, which only need the parsed pixels.
    bytes.clear();
    state.width = grey.width;
    state.height = grey.height;
    state.input_data_stream2 = std::move(grey.pixels);

    PendingFile files[2];
    for (size_t i = 0; i < 2; ++i) {
        const WsqSaveOptions options{kEncodings[i].bitrate, 500, QByteArray("", 0)};
        QByteArray encoded;
        const SaveResult saved = state.encodeWsqRaster(options, &encoded);
        if (!saved.saved()) return worker.withDiagnostic(saved.reason);
        const QString output = wsqPathFor(input, results, kEncodings[i].folder);
        // Each encoding is only prepared here; if the second fails, the function returns before
        // commitTogether, so neither file is committed.
        if (!createOutputDirectory(QFileInfo(output).path(), &reason) ||
            !files[i].prepare(output, encoded, &reason))
            return QStringLiteral("cannot write %1: %2").arg(output, reason);
    }
    if (!commitTogether(files[0], files[1], &reason))
        return QStringLiteral("cannot write %1: %2")
            .arg(wsqPathFor(input, results, kEncodings[1].folder), reason);
    return QString();
}

} // namespace

struct CertificationRun::Shared {
    CertificationSummary summary;
    int count = 0;
    int done = 0;
    std::mutex lock;
};

CertificationRun::CertificationRun(QObject* parent)
    : QObject(parent), driver_(std::make_unique<detail::RunDriver>(this)) {}

CertificationRun::~CertificationRun() {
    driver_->stopAndJoin();
}

void CertificationRun::decodeWsqTree(const QString& referenceDirectory, const QString& resultsDirectory) {
    // The strings are captured by copy because the body runs on another thread after this call
    // returns; while a run is going, start refuses and the call does nothing.
    driver_->start([=, this] { run(Kind::DecodeWsq, referenceDirectory, resultsDirectory); });
}

void CertificationRun::encodePgmTree(const QString& referenceDirectory, const QString& resultsDirectory) {
    driver_->start([=, this] { run(Kind::EncodePgm, referenceDirectory, resultsDirectory); });
}

void CertificationRun::requestStop() {
    driver_->requestStop();
}

bool CertificationRun::isRunning() const {
    return driver_->running();
}

bool CertificationRun::waitForFinished(int msecs) {
    return driver_->wait(msecs);
}

void CertificationRun::run(Kind kind, const QString& reference, const QString& results) {
    Shared shared;
    CertificationSummary& summary = shared.summary;
    const FileListing listing = listMatchingFiles(
        reference, kind == Kind::DecodeWsq ? QStringLiteral("*.wsq") : QStringLiteral("*.pgm"), true);
    if (!listing.ok) {
        summary.listingFailed = true;
        summary.listingError = listing.error;
    } else {
        // These run before shared.count is set, so finishFile sees a count of 0 and records the
        // failure without posting progress.
        for (const FileFailure& folder : listing.unreadable)
            finishFile(shared, folder.path, folder.reason);
        shared.count = static_cast<int>(listing.files.size());
        summary.listed = shared.count;
        const auto outputOf = [&](const QString& input) {
            // Both WSQ outputs of an input share its file name, so grouping by the first folder's
            // path also keeps the second folder's writers apart.
            return kind == Kind::DecodeWsq ? pgmPathFor(input, reference, results)
                                           : wsqPathFor(input, results, kEncodings[0].folder);
        };
        // The lambda captures shared, reference and results by reference; that is valid because
        // runGroups returns only after every worker thread has joined.
        detail::runGroups(detail::groupByOutput(listing.files, outputOf), detail::workerCount(workers_),
                          driver_->stopFlag(), [&](const QString& input, detail::WorkerContext& worker) {
                              QString failure;
                              try {
                                  failure = kind == Kind::DecodeWsq
                                                ? decodeToPgm(input, outputOf(input), worker)
                                                : encodeToWsq(input, results, worker);
                              } catch (const std::bad_alloc&) {
                                  failure = QStringLiteral("not enough memory");
                              }
                              finishFile(shared, input, failure);
                          });
    }
    summary.stopped = driver_->stopRequested();
    // The archive is written even when some files failed; only a listing failure or a stop skips
    // it.
    if (kind == Kind::EncodePgm && !summary.listingFailed && !summary.stopped) {
        const QString archive = certificationArchivePath(results);
        QString reason;
        if (!createOutputDirectory(results, &reason) || !writeFolderArchive(results, archive, &reason))
            summary.archiveError = QStringLiteral("cannot write %1: %2").arg(archive, reason);
        else
            summary.archivePath = archive;
    }
    // Workers finish in any order, so sorting makes the failure list the same on every run over
    // one tree.
    std::stable_sort(summary.failed.begin(), summary.failed.end(),
                     [](const FileFailure& a, const FileFailure& b) { return a.path < b.path; });
    // summary is copied into the lambda because shared lives on this thread's stack and is gone
    // once run returns.
    driver_->post([this, summary] {
        driver_->markFinished();
        emit finished(summary);
    });
}

// Counts a finished file (an unreadable folder counts as a failure but not as a file).
void CertificationRun::finishFile(Shared& shared, const QString& input, const QString& failure) {
    // The lock serializes the counters and also the posts, so progress values reach the owner's
    // thread in increasing order.
    std::lock_guard<std::mutex> hold(shared.lock);
    if (failure.isEmpty()) {
        ++shared.summary.converted;
        driver_->post([this, input] { emit fileConverted(input); });
    } else {
        shared.summary.failed.push_back({input, failure});
        driver_->post([this, input, failure] { emit fileFailed(input, failure); });
    }
    // With no listed files, there is no total to report progress against.
    if (shared.count == 0) return;
    const int done = ++shared.done;
    const int count = shared.count;
    driver_->post([this, done, count] { emit progress(done, count); });
}

} // namespace sulcara::batch
