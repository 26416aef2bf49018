/*
 * Runs the two WSQ certification batches, decoding WSQ into PGM and encoding PGM into WSQ, from a
 * separate top-level window that the main window owns. A start click checks the reference folder
 * and disables every start button, both here and the window's Menu-tab copies. It then hands the
 * two folders to a CertificationRun engine. The engine's progress and finished signals drive the
 * bar, the status line and the closing message. running_ records which kind of run is under way so
 * that finishRun can name it. The folder buttons go through the window's in-app picker, which
 * reports the choice back through folderChosen with a target code.
 */
#include "certification_page.h"

#include "converter_page.h"
#include "drawn_pictures.h"
#include "file_open_dialog/file_open_form.h"
#include "sulcara_main_form.h"
#include "widget_builders.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>

namespace {

// Adds a '/' only when one is missing: "a/b" becomes "a/b/", and "a/b/" is left unchanged. An
// empty text becomes "/", which is why startRun tests the edit's own text for emptiness rather
// than the result.
QString withTrailingSeparator(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Example: 40 converted and 2 failed gives "\n40 converted, 2 failed." followed by the text
// failureListText makes from the failed list. The leading newline keeps it on a line below the
// headline.
QString summaryText(const sulcara::batch::CertificationSummary& summary) {
    return QStringLiteral("\n%1 converted, %2 failed.").arg(summary.converted).arg(summary.failed.size()) +
           failureListText(summary.failed);
}

} // namespace

// Qt::Window makes the page its own top-level window while it stays a child of the main window for
// ownership. build must run first so the edits exist before the defaults are written into them.
// setRunning(false) also touches the window's two Menu-tab buttons, so those must exist before
// this page is constructed.
CertificationPage::CertificationPage(TSulcaraMainForm& window)
    : QWidget(&window, Qt::Window), window_(window) {
    setObjectName(QStringLiteral("CertificationPage"));
    setWindowTitle(QStringLiteral("WSQ certification"));
    build();
    ReferenceDirectoryEdit->setText(defaultReferenceDirectory());
    ResultsDirectoryEdit->setText(defaultResultsDirectory());
    setRunning(false);

    using sulcara::batch::CertificationRun;
    connect(&engine_, &CertificationRun::progress, this, &CertificationPage::showProgress);
    connect(&engine_, &CertificationRun::finished, this, &CertificationPage::finishRun);
}

// A run that is still going is stopped and waited for before the members, the engine among them,
// are destroyed.
CertificationPage::~CertificationPage() {
    stopAndWait();
}

// A three-column grid. Stop spans rows 4 and 5, beside both start buttons. Column 1 stretches so
// the folder edits take the spare width. The empty row 8 stretches so everything stays packed at
// the top.
void CertificationPage::build() {
    auto* grid = new QGridLayout(this);
    ReferenceDirectoryLabel = named(new QLabel(QStringLiteral("Reference folder (WSQ and PGM files)"), this),
                                    "ReferenceDirectoryLabel");
    OpenReferenceDirectorySpeedButton = folderButton(this, "OpenReferenceDirectorySpeedButton");
    ReferenceDirectoryEdit = named(new QLineEdit(this), "ReferenceDirectoryEdit");
    ResultsDirectoryLabel =
        named(new QLabel(QStringLiteral("Results folder"), this), "ResultsDirectoryLabel");
    OpenResultsDirectorySpeedButton = folderButton(this, "OpenResultsDirectorySpeedButton");
    ResultsDirectoryEdit = named(new QLineEdit(this), "ResultsDirectoryEdit");
    CertifyDecodeButton =
        named(new QPushButton(QStringLiteral("1 Decode WSQ into PGM"), this), "CertifyDecodeButton");
    CertifyEncodeButton =
        named(new QPushButton(QStringLiteral("2 Encode PGM into WSQ"), this), "CertifyEncodeButton");
    StopCertificationButton = named(new QPushButton(QStringLiteral("Stop"), this), "StopCertificationButton");
    CertifyProgressBar = named(new QProgressBar(this), "CertifyProgressBar");
    CertifyStatusLabel = named(new QLabel(this), "CertifyStatusLabel");

    grid->addWidget(ReferenceDirectoryLabel, 0, 0, 1, 3);
    grid->addWidget(OpenReferenceDirectorySpeedButton, 1, 0);
    grid->addWidget(ReferenceDirectoryEdit, 1, 1, 1, 2);
    grid->addWidget(ResultsDirectoryLabel, 2, 0, 1, 3);
    grid->addWidget(OpenResultsDirectorySpeedButton, 3, 0);
    grid->addWidget(ResultsDirectoryEdit, 3, 1, 1, 2);
    grid->addWidget(CertifyDecodeButton, 4, 0, 1, 2);
    grid->addWidget(CertifyEncodeButton, 5, 0, 1, 2);
    grid->addWidget(StopCertificationButton, 4, 2, 2, 1);
    grid->addWidget(CertifyProgressBar, 6, 0, 1, 3);
    grid->addWidget(CertifyStatusLabel, 7, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(8, 1);
    resize(560, 300);

    connect(CertifyDecodeButton, &QPushButton::clicked, this,
            &CertificationPage::CertifyDecodeWSQintoPGMButtonClick);
    connect(CertifyEncodeButton, &QPushButton::clicked, this,
            &CertificationPage::CertifyEncodePGMintoWSQButtonClick);
    connect(StopCertificationButton, &QPushButton::clicked, this,
            &CertificationPage::StopCertificationButtonClick);
    connect(OpenReferenceDirectorySpeedButton, &QToolButton::clicked, this,
            &CertificationPage::OpenReferenceDirectorySpeedButtonClick);
    connect(OpenResultsDirectorySpeedButton, &QToolButton::clicked, this,
            &CertificationPage::OpenResultsDirectorySpeedButtonClick);
}

// writableLocation returns an empty string when the Documents folder cannot be found, and then
// this path starts at "/WSQ_certify".
QString CertificationPage::defaultReferenceDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
           QStringLiteral("/WSQ_certify/reference_images_v2.0_pgm/");
}

QString CertificationPage::defaultResultsDirectory() {
    // The results folder takes its name from the build's version macro, so each version's results
    // go to a folder of their own.
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
           QStringLiteral("/WSQ_certify/VeltranoSulcara-%1/").arg(QStringLiteral(SULCARA_VERSION));
}

// ---- Runs ----

void CertificationPage::CertifyDecodeWSQintoPGMButtonClick() {
    startRun(Run::Decode);
}

void CertificationPage::CertifyEncodePGMintoWSQButtonClick() {
    startRun(Run::Encode);
}

// Returns false when a run is already going or the reference folder is missing, and true once the
// engine has been started. The folder fields are updated even when it fails. running_ is set
// before the engine starts so that finishRun can read it. The results folder is passed to the
// engine without being checked here.
bool CertificationPage::startRun(Run run) {
    if (isRunning()) return false;
    InputDirectory = withTrailingSeparator(ReferenceDirectoryEdit->text());
    OutputDirectory = withTrailingSeparator(ResultsDirectoryEdit->text());
    if (ReferenceDirectoryEdit->text().isEmpty() || !QFileInfo(InputDirectory).isDir()) {
        window_.dialogs().showMessage(this, QStringLiteral("Error: input directory does not exist"));
        return false;
    }
    running_ = run;
    setRunning(true);
    // A range of 0 to 0 makes Qt show a busy indicator. The first progress signal replaces it with
    // a real range.
    CertifyProgressBar->setRange(0, 0); // busy until the files are counted
    CertifyStatusLabel->setText(QStringLiteral("Looking for files..."));
    if (run == Run::Decode)
        engine_.decodeWsqTree(InputDirectory, OutputDirectory);
    else
        engine_.encodePgmTree(InputDirectory, OutputDirectory);
    return true;
}

// The max with 1 keeps a zero count from making the range 0 to 0, which would show the busy
// indicator again. For example, a count of 0 gives a range of 0 to 1, a value of 0 and the text "0
// of 0 files".
void CertificationPage::showProgress(int done, int count) {
    CertifyProgressBar->setRange(0, std::max(count, 1));
    CertifyProgressBar->setValue(done);
    CertifyStatusLabel->setText(QStringLiteral("%1 of %2 files").arg(done).arg(count));
}

// Reads and clears running_ and re-enables the buttons before any message is shown. A listing
// failure only clears the status line and reports the error. Otherwise the text is a headline, the
// summary and any archive error. The status line shows the first two lines joined by a space, for
// example "WSQ decoding into PGM completed. 40 converted, 2 failed.", and the message shows the
// full text.
void CertificationPage::finishRun(const sulcara::batch::CertificationSummary& summary) {
    const Run run = running_;
    running_ = Run::None;
    setRunning(false);
    // Whether the run finished or was stopped, the bar ends full at the number of listed files.
    // The floor of 1 keeps an empty listing out of busy mode.
    CertifyProgressBar->setRange(0, std::max(summary.listed, 1));
    CertifyProgressBar->setValue(summary.listed);
    UserDialogs& dialogs = window_.dialogs();
    if (summary.listingFailed) {
        CertifyStatusLabel->clear();
        dialogs.showMessage(this, QStringLiteral("Error: unable to list the reference folder\n") +
                                      InputDirectory + QLatin1Char('\n') + summary.listingError);
        return;
    }
    const QString name = run == Run::Decode ? QStringLiteral("WSQ decoding into PGM")
                                            : QStringLiteral("PGM encoding into WSQ");
    QString text =
        summary.stopped ? name + QStringLiteral(" stopped.") : name + QStringLiteral(" completed.");
    text += summaryText(summary);
    if (!summary.archiveError.isEmpty()) {
        text += QStringLiteral("\nError: unable to write the archive\n") +
                sulcara::batch::certificationArchivePath(OutputDirectory) + QLatin1Char('\n') +
                summary.archiveError;
    }
    CertifyStatusLabel->setText(
        text.section(QLatin1Char('\n'), 0, 1).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    dialogs.showMessage(this, text);
}

// Stop only asks the engine to stop. The run still ends through the finished signal, and finishRun
// then restores the buttons. Disabling Stop in the meantime keeps the request from being sent
// again.
void CertificationPage::StopCertificationButtonClick() {
    engine_.requestStop();
    StopCertificationButton->setEnabled(false);
}

// The window's Menu-tab start buttons follow the page's own buttons, so neither place offers a
// start while a run is going.
void CertificationPage::setRunning(bool running) {
    CertifyDecodeButton->setEnabled(!running);
    CertifyEncodeButton->setEnabled(!running);
    window_.CertifyDecodeWSQintoPGMButton->setEnabled(!running);
    window_.CertifyEncodePGMintoWSQButton->setEnabled(!running);
    StopCertificationButton->setEnabled(running);
}

bool CertificationPage::isRunning() const {
    return engine_.isRunning();
}

// Does nothing when no run is going. Disconnecting first keeps the stopping run's last progress
// and finished signals from reaching a page that is being torn down.
void CertificationPage::stopAndWait() {
    if (!engine_.isRunning()) return;
    disconnect(&engine_, nullptr, this, nullptr);
    engine_.requestStop();
    engine_.waitForFinished();
}

// ---- Folders, through the in-app picker ----

void CertificationPage::OpenReferenceDirectorySpeedButtonClick() {
    // The target code tells the picker's result which edit to fill when the chosen folder comes
    // back through folderChosen.
    window_.pickFolder(kPickerTargetCertifyReference);
}

void CertificationPage::OpenResultsDirectorySpeedButtonClick() {
    window_.pickFolder(kPickerTargetCertifyResults);
}

// Any target other than the reference code fills the results edit.
void CertificationPage::folderChosen(int target, const QString& path) {
    (target == kPickerTargetCertifyReference ? ReferenceDirectoryEdit : ResultsDirectoryEdit)->setText(path);
}
