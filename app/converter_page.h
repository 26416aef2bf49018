// The "Converter" tab: converts every file of the checked input formats in a folder (and its
// subfolders when asked) into one output format.  The page owns its controls and its run; the
// conversion itself runs on the batch engine's worker threads, so the window stays usable and a
// run can be stopped.
#pragma once

#include "batch_converter.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;
class QWidget;
class TSulcaraMainForm;

// Which field of the program a folder chosen in the in-app picker goes to.
enum PickerTargetField : int {
    kPickerTargetInput = 0,
    kPickerTargetOutput = 1,
    kPickerTargetCertifyReference = 2,
    kPickerTargetCertifyResults = 3,
    kPickerTargetFtpRoot = 4,
};

// The failed files of a run, one per line with the reason ("path: reason"), each line after a line
// feed; long lists end with how many more there were.
QString failureListText(const std::vector<sulcara::batch::FileFailure>& failed);

class ConverterPage : public QObject {
    Q_OBJECT
  public:
    // Builds the controls into the tab's page.  The progress label and bar lie over the whole
    // window and belong to it.
    ConverterPage(TSulcaraMainForm& window, QWidget* tabPage);
    ~ConverterPage() override;

    // The start-up state: the eleven format rows (none checked), the ten output rows (WSQ
    // selected), Start enabled and Stop disabled.
    void reset();
    // Places the controls one below the other; wide fields reach to 20 pixels from the right edge
    // of a screen `screenWidth` wide.  `minimumHeight` keeps room for scrolling a field out from
    // under an on-screen keyboard.
    void layOut(int screenWidth, int minimumHeight);

    // ---- Handlers ----
    void InputFileFormatsListBoxChangeCheck(QListWidgetItem* item);
    void OpenInputDirectorySpeedButtonClick();
    void OpenOutputDirectorySpeedButtonClick();
    void StartConversionButtonClick();
    void StopConversionButtonClick();
    // A folder chosen in the in-app picker for one of the two folder fields.
    void folderChosen(int target, const QString& path);

    bool isRunning() const;
    // Stops a run the way Stop does and waits until the files being written are complete.
    void stopAndWait();

    // ---- Controls ----
    QScrollArea* ConverterScrollBox = nullptr;
    QLabel* InputFileFormatsLabel = nullptr;
    QListWidget* InputFileFormatsListBox = nullptr;
    QLabel* InputDirectoryLabel = nullptr;
    QLineEdit* InputDirectoryEdit = nullptr;
    QToolButton* OpenInputDirectorySpeedButton = nullptr;
    QCheckBox* IncludeSubdirectoriesCheckBox = nullptr;
    QLabel* OutputDirectoryLabel = nullptr;
    QLineEdit* OutputDirectoryEdit = nullptr;
    QToolButton* OpenOutputDirectorySpeedButton = nullptr;
    QLabel* OutputFileFormatLabel = nullptr;
    QComboBox* OutputFileTypeComboBox = nullptr;
    QPushButton* StartConversionButton = nullptr;
    QPushButton* StopConversionButton = nullptr;

    // ---- State of a run ----
    QString InputDirectory, OutputDirectory;
    bool SearchSubdirectories = false;
    bool StopRequested = false;

  private:
    void build(QWidget* tabPage);
    void connectControls();
    void pickFolder(int target, const QLineEdit* edit, QString* folder);
    bool prepareOutputFolder();
    std::vector<sulcara::FileType> checkedFormats() const;
    void showProgress(const sulcara::batch::FormatProgress& progress);
    void showConverted(const QString& input, const QImage& picture);
    void finishRun(const sulcara::batch::RunSummary& summary);
    void setRunning(bool running);

    TSulcaraMainForm& window_;
    sulcara::batch::BatchConverter engine_;
};
