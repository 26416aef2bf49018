// The two certification runs as an engine.  Run 1 decodes every WSQ file of a reference tree into
// a binary grey map at the same relative path under the results folder; run 2 encodes every grey
// map of the tree into WSQ at 0.75 and 2.25 bits per pixel (results/encode/75 and
// results/encode/225, named after the file) and packs the results folder into a zip archive
// beside it.
#pragma once

#include "file_listing.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace sulcara::batch {

namespace detail {
class RunDriver;
struct WorkerContext;
} // namespace detail

struct CertificationSummary {
    int converted = 0;               // input files whose outputs were all written
    std::vector<FileFailure> failed; // sorted by path; no output was written for these
    bool stopped = false;            // a stop was asked for before the run ended
    bool listingFailed = false;      // the reference folder could not be listed: nothing was done
    QString listingError;
    int listed = 0;
    QString archivePath;  // run 2: the archive, when it was written
    QString archiveError; // run 2: why the archive could not be written (the old one is kept)
};

// Run 2's archive: `resultsDirectory` without a trailing separator, followed by ".zip".
QString certificationArchivePath(const QString& resultsDirectory);

// Packs every regular file under `directory` into a zip archive at `archivePath` (Deflate, paths
// relative to the folder, sorted).  Written under a temporary name beside the archive and renamed
// over it only when complete: an existing archive stays as it was when anything fails.
bool writeFolderArchive(const QString& directory, const QString& archivePath, QString* reason);

class CertificationRun : public QObject {
    Q_OBJECT
  public:
    explicit CertificationRun(QObject* parent = nullptr);
    ~CertificationRun() override; // stops and waits

    // Worker threads for the next run (0: one per core).
    void setWorkers(int workers) { workers_ = workers; }

    // Run 1 and run 2.  Each returns at once and is ignored while a run is going; signals arrive
    // on this object's thread, whose event loop must run (waitForFinished runs it).
    void decodeWsqTree(const QString& referenceDirectory, const QString& resultsDirectory);
    void encodePgmTree(const QString& referenceDirectory, const QString& resultsDirectory);
    // Files being written are finished, no more are started; run 2 then writes no archive.
    void requestStop();
    bool isRunning() const;
    bool waitForFinished(int msecs = -1);

  signals:
    void fileConverted(const QString& input);
    void fileFailed(const QString& input, const QString& reason);
    void progress(int done, int count);
    void finished(const sulcara::batch::CertificationSummary& summary);

  private:
    enum class Kind { DecodeWsq, EncodePgm };
    struct Shared;
    void run(Kind kind, const QString& referenceDirectory, const QString& resultsDirectory);
    void finishFile(Shared& shared, const QString& input, const QString& failure);

    std::unique_ptr<detail::RunDriver> driver_;
    int workers_ = 0;
};

} // namespace sulcara::batch
