/*
 * Runs sulcara-convert's folder conversions from the command line: runBatch fills a ConversionJob
 * from the options for a BatchConverter, runCertification drives a CertificationRun, and both wait
 * with waitForFinished while a finished-signal handler fills in the summary. During a run,
 * ProgressBar counts each finished file on stderr, and InterruptToStop turns the first SIGINT into
 * a single requestStop through a 50 ms timer, because the signal handler only sets a flag.
 * Afterwards failures and listing or archive errors go to stderr, the counts line goes to stdout,
 * and the exit status is 0 only when nothing failed, stopped or went wrong.
 */
#include "batch_commands.h"

#include "batch_converter.h"
#include "certification_run.h"

#include <QElapsedTimer>
#include <QTimer>

#include <csignal>
#include <cstdio>

#include <unistd.h>

namespace sulcara::convert {

namespace {

// Written only by the signal handler and read by the timer; volatile sig_atomic_t is the type a
// handler may set.
volatile std::sig_atomic_t interrupted = 0;

void onInterrupt(int) {
    interrupted = 1;
}

// Ctrl+C asks the run to stop: the files being written are finished and no partial file is left.
// A second Ctrl+C ends the program at once (the handler is reset after the first).
class InterruptToStop {
  public:
    // SA_RESETHAND restores the default action once the handler has run, which is what makes a
    // second Ctrl+C end the program; the earlier action is kept in before_ for the destructor. Run
    // can be any type with requestStop.
    template <typename Run> explicit InterruptToStop(Run* run) {
        struct sigaction action {};
        action.sa_handler = &onInterrupt;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &before_);
        QObject::connect(&poll_, &QTimer::timeout, [run, this] {
            // asked_ makes sure requestStop is called once, however many timer ticks see the flag
            // set.
            if (interrupted && !asked_) {
                asked_ = true;
                run->requestStop();
            }
        });
        // Being a QTimer, the poll fires only while this thread's event loop runs, so a stop is
        // asked for up to about 50 ms after the signal.
        poll_.start(50);
    }
    ~InterruptToStop() { sigaction(SIGINT, &before_, nullptr); }
    InterruptToStop(const InterruptToStop&) = delete;
    InterruptToStop& operator=(const InterruptToStop&) = delete;

  private:
    struct sigaction before_ {};
    QTimer poll_;
    bool asked_ = false;
};

// The progress line on a terminal, redrawn in place at most ten times a second; nothing at all
// when stderr is not a terminal.
class ProgressBar {
  public:
    ProgressBar() : shown_(::isatty(STDERR_FILENO) == 1) { clock_.start(); }
    ~ProgressBar() { clear(); }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void setTotal(int total) { total_ = total; }
    void fileDone() {
        ++done_;
        // The first file always draws because drawn_ is not yet valid; after that, redraws come at
        // most every 100 ms, except that the last file (done_ reaching total_) always draws, so
        // the final count is shown.
        if (!shown_ || (drawn_.isValid() && drawn_.elapsed() < 100 && done_ < total_)) return;
        drawn_.start();
        // \r returns to the start of the line and ESC[K erases the rest, so a shorter line leaves
        // no leftover characters.
        std::fprintf(stderr, "\r%s\x1b[K",
                     qPrintable(progressLine(done_, total_, clock_.elapsed() / 1000.0)));
        std::fflush(stderr);
    }
    void clear() {
        if (!shown_ || !drawn_.isValid()) return;
        std::fprintf(stderr, "\r\x1b[K");
        std::fflush(stderr);
        // Invalidating drawn_ makes the next fileDone draw at once instead of waiting out the 100
        // ms.
        drawn_.invalidate();
    }

  private:
    bool shown_;
    int done_ = 0;
    int total_ = 0;
    QElapsedTimer clock_;
    QElapsedTimer drawn_;
};

void reportFailures(const std::vector<batch::FileFailure>& failed) {
    for (const batch::FileFailure& f : failed)
        std::fprintf(stderr, "sulcara-convert: %s: %s\n", qPrintable(f.path), qPrintable(f.reason));
}

// For example 3, 1 and true give "3 converted, 1 failed, stopped before the end".
QString countsLine(int converted, size_t failed, bool stopped) {
    return QStringLiteral("%1 converted, %2 failed%3")
        .arg(converted)
        .arg(failed)
        .arg(stopped ? QStringLiteral(", stopped before the end") : QString());
}

} // namespace

QString progressLine(int done, int total, double elapsedSeconds) {
    const int width = 30;
    // For 7 of 20 done: 7 × 30 / 20 = 10 '#' and 20 '.'; the min keeps the bar whole when done
    // passes an estimated total, and a total of 0 gives an empty bar.
    const int filled = total > 0 ? std::min(width, done * width / total) : 0;
    QString line = QStringLiteral("[%1%2] %3/%4 files")
                       .arg(QString(filled, QLatin1Char('#')), QString(width - filled, QLatin1Char('.')))
                       .arg(done)
                       .arg(total);
    if (done > 0 && elapsedSeconds > 0) {
        const double rate = done / elapsedSeconds;
        line += QStringLiteral("  %1 files/s").arg(rate, 0, 'f', 1);
        if (total > done) {
            // Files left divided by the rate, rounded to whole seconds: 200 left at 2 files/s
            // gives 100, shown as "about 1 min 40 s left".
            const long long left = static_cast<long long>((total - done) / rate + 0.5);
            line += left >= 60 ? QStringLiteral("  about %1 min %2 s left").arg(left / 60).arg(left % 60)
                               : QStringLiteral("  about %1 s left").arg(left);
        }
    }
    return line;
}

int runBatch(const Options& o) {
    QString reason;
    // The output folder is made first; if that fails the run ends with 1 before anything is
    // listed.
    if (!batch::createOutputDirectory(o.output, &reason)) {
        std::fprintf(stderr, "sulcara-convert: cannot create the output folder %s: %s\n",
                     qPrintable(o.output), qPrintable(reason));
        return 1;
    }
    batch::ConversionJob job;
    job.inputDirectory = o.input;
    job.outputDirectory = o.output;
    job.inputTypes = o.inputTypes;
    job.includeSubdirectories = o.recursive;
    job.outputType = *o.outputType;
    job.wsq.bitrate = o.bitrate;
    job.wsq.ppi = o.ppi;
    if (o.comment) job.wsq.comment = *o.comment;
    job.workers = o.jobs;

    batch::BatchConverter converter;
    ProgressBar bar;
    // The estimate's total: each pass lists again when it starts, so files an earlier pass writes
    // into the input folder are counted as they turn up.
    int expected = 0;
    for (const FileType type : o.inputTypes)
        expected += static_cast<int>(
            batch::listMatchingFiles(o.input, searchMasksOf(type).join(QLatin1Char(';')), o.recursive)
                .files.size());
    bar.setTotal(expected);
    // One lambda serves both converted and failed files, so the bar counts every file that
    // finishes either way.
    const auto fileDone = [&bar] { bar.fileDone(); };
    QObject::connect(&converter, &batch::BatchConverter::fileConverted, fileDone);
    QObject::connect(&converter, &batch::BatchConverter::fileFailed, fileDone);
    batch::RunSummary summary;
    QObject::connect(&converter, &batch::BatchConverter::finished,
                     [&summary](const batch::RunSummary& s) { summary = s; });
    // Set up after the signals are connected and before start; it lives until the function
    // returns, when the earlier SIGINT action is put back.
    InterruptToStop interrupt(&converter);
    converter.start(job);
    converter.waitForFinished();
    bar.clear();

    reportFailures(summary.failed);
    if (summary.listingFailed)
        std::fprintf(stderr, "sulcara-convert: %s\n", qPrintable(summary.listingError));
    std::printf("%s\n", qPrintable(countsLine(summary.converted, summary.failed.size(), summary.stopped)));
    // A stop counts as a failure for the exit status even when no file failed.
    return summary.failed.empty() && !summary.stopped && !summary.listingFailed ? 0 : 1;
}

int runCertification(const Options& o) {
    batch::CertificationRun run;
    run.setWorkers(o.jobs);
    ProgressBar bar;
    // Each progress signal counts one file and takes the signal's second argument as the total;
    // the first argument is not used.
    QObject::connect(&run, &batch::CertificationRun::progress, [&bar](int, int count) {
        bar.setTotal(count);
        bar.fileDone();
    });
    batch::CertificationSummary summary;
    QObject::connect(&run, &batch::CertificationRun::finished,
                     [&summary](const batch::CertificationSummary& s) { summary = s; });
    InterruptToStop interrupt(&run);
    // The mode chooses between decoding a tree of WSQ files and encoding a tree of PGM files.
    if (o.mode == Mode::CertifyDecode)
        run.decodeWsqTree(o.input, o.output);
    else
        run.encodePgmTree(o.input, o.output);
    run.waitForFinished();
    bar.clear();

    reportFailures(summary.failed);
    if (summary.listingFailed)
        std::fprintf(stderr, "sulcara-convert: %s\n", qPrintable(summary.listingError));
    if (!summary.archiveError.isEmpty())
        std::fprintf(stderr, "sulcara-convert: %s\n", qPrintable(summary.archiveError));
    QString line = countsLine(summary.converted, summary.failed.size(), summary.stopped);
    if (!summary.archivePath.isEmpty()) line += QStringLiteral(", archive %1").arg(summary.archivePath);
    std::printf("%s\n", qPrintable(line));
    const bool clean = summary.failed.empty() && !summary.stopped && !summary.listingFailed;
    // An archive error also gives exit status 1, even when every file was converted.
    return clean && summary.archiveError.isEmpty() ? 0 : 1;
}

} // namespace sulcara::convert
