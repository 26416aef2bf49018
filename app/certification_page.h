// The WSQ certification runs: run 1 decodes every WSQ file of a reference tree into grey maps,
// run 2 encodes every grey map of the tree into WSQ at two bit rates and packs the results into
// an archive.  A small window of its own, reached from the Tools menu, where the user picks the two
// folders and follows the run.
#pragma once

#include "certification_run.h"

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class TSulcaraMainForm;

class CertificationPage : public QWidget {
    Q_OBJECT
  public:
    explicit CertificationPage(TSulcaraMainForm& window);
    ~CertificationPage() override;

    // The work area's default folders: "WSQ_certify" in the user's Documents folder, holding the
    // reference folder and a results folder named after this build of the program.
    static QString defaultReferenceDirectory();
    static QString defaultResultsDirectory();

    // ---- Handlers ----
    void CertifyDecodeWSQintoPGMButtonClick(); // run 1
    void CertifyEncodePGMintoWSQButtonClick(); // run 2
    void StopCertificationButtonClick();
    void OpenReferenceDirectorySpeedButtonClick();
    void OpenResultsDirectorySpeedButtonClick();
    void folderChosen(int target, const QString& path);

    bool isRunning() const;
    // Stops a run and waits until the files being written are complete (the window is closing).
    void stopAndWait();

    // ---- Controls ----
    QLabel* ReferenceDirectoryLabel = nullptr;
    QLineEdit* ReferenceDirectoryEdit = nullptr;
    QToolButton* OpenReferenceDirectorySpeedButton = nullptr;
    QLabel* ResultsDirectoryLabel = nullptr;
    QLineEdit* ResultsDirectoryEdit = nullptr;
    QToolButton* OpenResultsDirectorySpeedButton = nullptr;
    QPushButton* CertifyDecodeButton = nullptr;
    QPushButton* CertifyEncodeButton = nullptr;
    QPushButton* StopCertificationButton = nullptr;
    QProgressBar* CertifyProgressBar = nullptr;
    QLabel* CertifyStatusLabel = nullptr;

    // ---- State of a run ----
    QString InputDirectory, OutputDirectory; // the folders of the current run

  private:
    enum class Run { None, Decode, Encode };
    void build();
    bool startRun(Run run);
    void showProgress(int done, int count);
    void finishRun(const sulcara::batch::CertificationSummary& summary);
    void setRunning(bool running);

    TSulcaraMainForm& window_;
    sulcara::batch::CertificationRun engine_;
    Run running_ = Run::None;
};
