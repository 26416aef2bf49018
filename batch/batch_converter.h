// The converter run as an engine: every file of the chosen input types in a folder (optionally
// with its subfolders) opened and saved in one output type, flat into an output folder, on worker
// threads.  The Converter tab and sulcara-convert both drive it.
#pragma once

#include "file_listing.h"
#include "file_types.h"
#include "picture_pipeline.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

namespace sulcara::batch {

namespace detail {
class RunDriver;
struct WorkerContext;
} // namespace detail

struct ConversionJob {
    QString inputDirectory, outputDirectory;
    std::vector<FileType> inputTypes; // the types to convert; always processed in table order
    bool includeSubdirectories = false;
    FileType outputType = FileType::Wsq;
    WsqSaveOptions wsq; // defaults 0.75 / each picture's own resolution, else 500 / no comment
    int workers = 0;    // 0: one per core (QThread::idealThreadCount())
};

// Progress of one input type's pass.  `done` is the number of its files finished (converted or
// failed), 1..count; `percent` is (done - 1) * 100 / (count - 1) rounded half to even, so the
// first of two files shows 0 and the last 100; a pass of one file shows 100.
struct FormatProgress {
    FileType format = FileType::Wsq;
    QString mask;
    int done = 0;
    int count = 0;
    int percent = 0;
};

struct RunSummary {
    int converted = 0;
    std::vector<FileFailure> failed; // sorted by path
    bool stopped = false;            // a stop was asked for before the run ended
    // The input folder could not be listed (or the output folder, which a run creates with its
    // parents when missing, could not be created): the run ended there.
    bool listingFailed = false;
    QString listingError;
    int listed = 0; // files found by the passes that ran; converted + failed files <= listed
};

// The percentage of a pass after `done` of `count` files (see FormatProgress).
int progressPercent(int done, int count);

// The file a run writes for an input: the input's name, without its folders, in the output
// folder with the output type's extension.
QString outputPathFor(const QString& input, const QString& outputDirectory, FileType outputType);

// A run, started from and reporting to the thread this object lives on.  The types' passes run one
// after another, each listing its files complete before the first is converted, so a pass sees the
// files that earlier passes wrote.  Within a pass files are converted on worker threads; where
// several inputs share an output name, the one last in listing order wins, exactly as converting
// them one by one would (the same bytes on every run, whatever the number of workers).  A file
// that cannot be opened or saved is reported and skipped; the run goes on.
class BatchConverter : public QObject {
    Q_OBJECT
  public:
    explicit BatchConverter(QObject* parent = nullptr);
    ~BatchConverter() override; // stops and waits

    // Returns at once; ignored while a run is going.  Signals arrive on this object's thread,
    // whose event loop must run (waitForFinished runs it).
    void start(const ConversionJob& job);
    // Files being written are finished, no more are started; no partial file is left.
    void requestStop();
    bool isRunning() const;
    // Runs this thread's events until the run has finished (true) or msecs (-1: no limit) passed.
    bool waitForFinished(int msecs = -1);

  signals:
    // `picture` is the converted picture, handed over at most about ten times a second and only
    // once the receiver has taken the previous one; the other signals carry a null picture (a
    // picture held for the receiver keeps its memory from being reused for the next file, which
    // costs more than the engine's whole bookkeeping).  A worker's last file always carries its
    // picture, so the run's last converted picture always arrives.
    void fileConverted(const QString& input, const QString& output, const QImage& picture);
    void fileFailed(const QString& input, const QString& reason);
    // A pass has listed its files (done 0): how many there are to convert.
    void formatStarted(const sulcara::batch::FormatProgress& p);
    void progress(const sulcara::batch::FormatProgress& p);
    void finished(const sulcara::batch::RunSummary& summary);

  private:
    struct Pass;
    void run(const ConversionJob& job);
    void convertFile(const QString& input, const ConversionJob& job, Pass& pass, RunSummary& summary,
                     detail::WorkerContext& worker);
    void fileDone(Pass& pass);

    bool handOverPicture(bool lastOfWorker);

    std::unique_ptr<detail::RunDriver> driver_;
    QElapsedTimer clock_;
    std::atomic<bool> pictureInFlight_{false};
    std::atomic<qint64> lastPictureAt_{0}; // on the engine's steady clock, in milliseconds
};

} // namespace sulcara::batch
