/*
 * Builds and drives the Converter tab. build places the controls at fixed design positions inside
 * a scroll area, and connectControls wires the folder, Start and Stop buttons to the main window's
 * handlers and the batch engine's signals back to this page. reset fills the format list and the
 * output combo from fileTypeTable. Start checks the two folders, creates a missing output folder,
 * shows the window's overlaid progress bar and hands engine_ a ConversionJob. The engine then
 * reports progress, each converted picture and a final summary, which finishRun turns into
 * messages. Format-list row r (r ≥ 1) and combo row r − 1 both stand for fileTypeTable entry r −
 * 1.
 */
#include "converter_page.h"

#include "drawn_pictures.h"
#include "file_types.h"
#include "sulcara_main_form.h"
#include "widget_builders.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// One file gives "1 file" and 3 give "3 files"; used for the counts in the end-of-run messages.
QString filesText(int count) {
    return count == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(count);
}

} // namespace

// At most this many failed files are named in an end-of-run message; the rest are counted.
constexpr int kFailuresNamed = 20;

QString failureListText(const std::vector<sulcara::batch::FileFailure>& failed) {
    QString text;
    int named = 0;
    for (const sulcara::batch::FileFailure& failure : failed) {
        // With 25 failures, the 21st pass appends "... and 5 more" and stops. With exactly 20
        // failures there is no 21st pass, so no tail is added.
        if (named++ == kFailuresNamed) {
            text += QStringLiteral("\n... and %1 more")
                        .arg(filesText(static_cast<int>(failed.size()) - kFailuresNamed));
            break;
        }
        // Each line starts with a line feed, so the text can be appended straight after a summary
        // sentence.
        text += QLatin1Char('\n') + failure.path + QStringLiteral(": ") + failure.reason;
    }
    return text;
}

// The page is a QObject child of the tab page. The controls are built before connecting, so every
// pointer connectControls uses already exists.
ConverterPage::ConverterPage(TSulcaraMainForm& window, QWidget* tabPage) : QObject(tabPage), window_(window) {
    build(tabPage);
    connectControls();
}

ConverterPage::~ConverterPage() {
    // A running conversion is stopped and waited for here, so the engine's work has ended before
    // engine_ itself is destroyed.
    stopAndWait();
}

// The page keeps the positions of its design; layOut stretches the wide fields.
void ConverterPage::build(QWidget* tabPage) {
    // With zero margins and a non-resizable scroll area, the content keeps the size layOut gives
    // it and scrolls when the window is smaller.
    auto* pageLayout = new QVBoxLayout(tabPage);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    ConverterScrollBox = new QScrollArea(tabPage);
    ConverterScrollBox->setObjectName(QStringLiteral("ConverterScrollBox"));
    ConverterScrollBox->setFrameShape(QFrame::NoFrame);
    ConverterScrollBox->setWidgetResizable(false);
    pageLayout->addWidget(ConverterScrollBox);
    // The content widget has no parent yet; setWidget at the end hands it to the scroll area.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("ConverterContent"));

    InputFileFormatsLabel = placed(new QLabel(QStringLiteral("Input file formats"), content),
                                   "InputFileFormatsLabel", {8, 8, 300, 20});
    InputFileFormatsListBox = placed(new QListWidget(content), "InputFileFormatsListBox", {8, 30, 400, 196});
    InputDirectoryLabel = placed(new QLabel(QStringLiteral("Input directory"), content),
                                 "InputDirectoryLabel", {8, 232, 300, 20});
    OpenInputDirectorySpeedButton = folderButton(content, "OpenInputDirectorySpeedButton");
    OpenInputDirectorySpeedButton->setGeometry(QRect(8, 254, 32, 30));
    InputDirectoryEdit = placed(new QLineEdit(content), "InputDirectoryEdit", {48, 255, 350, 28});
    IncludeSubdirectoriesCheckBox = placed(new QCheckBox(QStringLiteral("Include subdirectories"), content),
                                           "IncludeSubdirectoriesCheckBox", {48, 288, 300, 22});
    OutputDirectoryLabel = placed(new QLabel(QStringLiteral("Output directory"), content),
                                  "OutputDirectoryLabel", {8, 314, 300, 20});
    OpenOutputDirectorySpeedButton = folderButton(content, "OpenOutputDirectorySpeedButton");
    OpenOutputDirectorySpeedButton->setGeometry(QRect(8, 336, 32, 30));
    OutputDirectoryEdit = placed(new QLineEdit(content), "OutputDirectoryEdit", {48, 337, 350, 28});
    OutputFileFormatLabel = placed(new QLabel(QStringLiteral("Output file format"), content),
                                   "OutputFileFormatLabel", {8, 372, 300, 20});
    OutputFileTypeComboBox = placed(new QComboBox(content), "OutputFileTypeComboBox", {8, 394, 260, 28});
    // Start and Stop stand beside the output type, so the whole page fits the window's design size.
    StartConversionButton = placed(new QPushButton(QStringLiteral("Start"), content), "StartConversionButton",
                                   {280, 430, 100, 40});
    StopConversionButton =
        placed(new QPushButton(QStringLiteral("Stop"), content), "StopConversionButton", {388, 430, 100, 40});
    ConverterScrollBox->setWidget(content);
}

void ConverterPage::connectControls() {
    // Check changes come to this page, while the button clicks go to the main window's handlers of
    // the same names.
    connect(InputFileFormatsListBox, &QListWidget::itemChanged, this,
            &ConverterPage::InputFileFormatsListBoxChangeCheck);
    connect(OpenInputDirectorySpeedButton, &QToolButton::clicked, &window_,
            &TSulcaraMainForm::OpenInputDirectorySpeedButtonClick);
    connect(OpenOutputDirectorySpeedButton, &QToolButton::clicked, &window_,
            &TSulcaraMainForm::OpenOutputDirectorySpeedButtonClick);
    connect(StartConversionButton, &QPushButton::clicked, &window_,
            &TSulcaraMainForm::StartConversionButtonClick);
    connect(StopConversionButton, &QPushButton::clicked, &window_,
            &TSulcaraMainForm::StopConversionButtonClick);

    using sulcara::batch::BatchConverter;
    connect(&engine_, &BatchConverter::progress, this, &ConverterPage::showProgress);
    // The lambda drops fileConverted's second string and passes on only the input path and the
    // picture.
    connect(&engine_, &BatchConverter::fileConverted, this,
            [this](const QString& input, const QString&, const QImage& picture) {
                showConverted(input, picture);
            });
    connect(&engine_, &BatchConverter::finished, this, &ConverterPage::finishRun);
}

void ConverterPage::reset() {
    // Clears any earlier stop request and shows Start enabled and Stop disabled.
    StopRequested = false;
    setRunning(false);
    OutputFileTypeComboBox->clear();
    // Setting each new row's check state would fire itemChanged and run
    // InputFileFormatsListBoxChangeCheck during the rebuild; the blocker keeps it quiet.
    const QSignalBlocker quiet(InputFileFormatsListBox);
    InputFileFormatsListBox->clear();
    auto addFormatRow = [this](const QString& text) {
        auto* item = new QListWidgetItem(text, InputFileFormatsListBox);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    };
    // Row 0 is the extra "All image formats" row, so the format rows sit one below the matching
    // combo rows.
    addFormatRow(QStringLiteral("All image formats"));
    for (const sulcara::FileTypeRow& row : sulcara::fileTypeTable()) {
        addFormatRow(QLatin1String(row.description));
        OutputFileTypeComboBox->addItem(QLatin1String(row.description));
    }
    OutputFileTypeComboBox->setCurrentIndex(0);
}

void ConverterPage::layOut(int screenWidth, int minimumHeight) {
    for (QWidget* wide :
         std::initializer_list<QWidget*>{InputFileFormatsListBox, InputDirectoryEdit, OutputDirectoryEdit}) {
        // A wide field ends 20 pixels from the screen's right edge and never gets a negative
        // width. For example, a list at x = 8 on a 480-pixel screen becomes 452 wide.
        wide->resize(std::max(0, screenWidth - wide->x() - 20), wide->height());
    }
    // Every format row visible without scrolling the list.
    const int rows = InputFileFormatsListBox->count();
    // The list is made tall enough for all its rows: 11 rows of 20 pixels with a 1-pixel frame
    // give 11·20 + 2 + 2 = 224.
    InputFileFormatsListBox->resize(InputFileFormatsListBox->width(),
                                    rows * InputFileFormatsListBox->sizeHintForRow(0) +
                                        2 * InputFileFormatsListBox->frameWidth() + 2);
    // place puts each control of a row at the running y, keeping its x, then moves y past the
    // row's tallest control plus the gap. The order of the calls is the order on the page.
    int y = 6;
    const auto place = [&y](std::initializer_list<QWidget*> row, int gapBelow) {
        int tallest = 0;
        for (QWidget* control : row) {
            control->move(control->x(), y);
            tallest = std::max(tallest, control->height());
        }
        y += tallest + gapBelow;
    };
    place({InputFileFormatsLabel}, 2);
    place({InputFileFormatsListBox}, 6);
    place({InputDirectoryLabel}, 2);
    place({OpenInputDirectorySpeedButton, InputDirectoryEdit}, 4);
    place({IncludeSubdirectoriesCheckBox}, 4);
    place({OutputDirectoryLabel}, 2);
    place({OpenOutputDirectorySpeedButton, OutputDirectoryEdit}, 6);
    place({OutputFileFormatLabel}, 2);
    place({OutputFileTypeComboBox, StartConversionButton, StopConversionButton}, 8);
    // The drop-down list sits level with the middle of the two taller buttons beside it.
    OutputFileTypeComboBox->move(OutputFileTypeComboBox->x(),
                                 StartConversionButton->y() +
                                     (StartConversionButton->height() - OutputFileTypeComboBox->height()) /
                                         2);

    QWidget* content = ConverterScrollBox->widget();
    // The content is sized to its children plus an 8-pixel bottom margin, and at least
    // minimumHeight high, so the scroll area has room to scroll.
    const QRect children = content->childrenRect();
    content->resize(children.right() + 1, std::max(children.bottom() + 8, minimumHeight));
}

// ---- The format list ----

// A check change on the selected "All image formats" row applies to every format row.
void ConverterPage::InputFileFormatsListBoxChangeCheck(QListWidgetItem* item) {
    // A change spreads only when it is on row 0 and row 0 is the current row; changes to any other
    // row stay on that row.
    if (item == nullptr || InputFileFormatsListBox->currentRow() != 0 ||
        InputFileFormatsListBox->row(item) != 0)
        return;
    // Blocked so that setting the other rows does not call back into this handler.
    const QSignalBlocker quiet(InputFileFormatsListBox);
    for (int row = 1; row < InputFileFormatsListBox->count(); ++row)
        InputFileFormatsListBox->item(row)->setCheckState(item->checkState());
}

std::vector<sulcara::FileType> ConverterPage::checkedFormats() const {
    std::vector<sulcara::FileType> formats;
    // Row r maps to fileTypeTable entry r − 1. Row 0 is never returned itself; only its effect on
    // the other rows counts.
    for (int row = 1; row < InputFileFormatsListBox->count(); ++row) {
        if (InputFileFormatsListBox->item(row)->checkState() == Qt::Checked)
            formats.push_back(sulcara::fileTypeTable().at(static_cast<std::size_t>(row - 1)).type);
    }
    return formats;
}

// ---- The folder buttons ----

void ConverterPage::OpenInputDirectorySpeedButtonClick() {
    pickFolder(kPickerTargetInput, InputDirectoryEdit, &InputDirectory);
}

void ConverterPage::OpenOutputDirectorySpeedButtonClick() {
    pickFolder(kPickerTargetOutput, OutputDirectoryEdit, &OutputDirectory);
}

// The folder in the edit, when it names one, is the run's folder until the user picks another.
void ConverterPage::pickFolder(int target, const QLineEdit* edit, QString* folder) {
    const QString text = edit->text();
    *folder = !text.isEmpty() && QFileInfo(text).isDir() ? text : QString();
    window_.pickFolder(target);
}

void ConverterPage::folderChosen(int target, const QString& path) {
    (target == kPickerTargetInput ? InputDirectoryEdit : OutputDirectoryEdit)->setText(path);
}

// ---- A run ----

void ConverterPage::StartConversionButtonClick() {
    // Pressing Start while a run is going does nothing.
    if (isRunning()) return;
    UserDialogs& dialogs = window_.dialogs();
    const QString input = InputDirectoryEdit->text();
    // Each failed check shows its message and returns without starting anything.
    if (input.isEmpty())
        return dialogs.showMessage(&window_, QStringLiteral("Please select input directory."));
    if (!QFileInfo(input).isDir()) {
        return dialogs.showMessage(&window_, QStringLiteral("Error: input directory\n") + input +
                                                 QStringLiteral("\ndoes not exist"));
    }
    // Only emptiness is checked for the output folder, because prepareOutputFolder creates it when
    // it is missing.
    if (OutputDirectoryEdit->text().isEmpty())
        return dialogs.showMessage(&window_, QStringLiteral("Please select output directory."));
    // The folders are stored only after the checks pass, and before prepareOutputFolder, which
    // reads OutputDirectory.
    InputDirectory = input;
    OutputDirectory = OutputDirectoryEdit->text();
    if (!prepareOutputFolder()) return;

    // The run is followed on the image tab, where the window's progress bar and label are raised
    // above the other controls.
    window_.showTabPage(window_.TabItemImage);
    window_.ConvertProgressBar->setRange(0, 100);
    window_.ConvertProgressBar->setValue(0);
    window_.ConvertProgressLabel->setText(QStringLiteral("0 %"));
    window_.ConvertProgressLabel->show();
    window_.ConvertProgressBar->show();
    window_.ConvertProgressLabel->raise();
    window_.ConvertProgressBar->raise();
    SearchSubdirectories = IncludeSubdirectoriesCheckBox->isChecked();

    sulcara::batch::ConversionJob job;
    job.inputDirectory = InputDirectory;
    job.outputDirectory = OutputDirectory;
    job.inputTypes = checkedFormats();
    job.includeSubdirectories = SearchSubdirectories;
    // The combo's index maps straight onto fileTypeTable, unlike the format list with its extra
    // first row.
    job.outputType =
        sulcara::fileTypeTable().at(static_cast<std::size_t>(OutputFileTypeComboBox->currentIndex())).type;
    // The stop flag is cleared before starting, so a Stop from an earlier run does not carry over.
    StopRequested = false;
    setRunning(true);
    engine_.start(job);
}

// A missing output folder is announced, then made with its parents.
bool ConverterPage::prepareOutputFolder() {
    // An existing folder is used as it is. Otherwise the user is told first, then mkpath creates
    // the folder with its parents and isDir confirms it. On failure an error is shown and false
    // keeps the run from starting.
    if (QFileInfo(OutputDirectory).isDir()) return true;
    UserDialogs& dialogs = window_.dialogs();
    dialogs.showMessage(&window_, QStringLiteral("Output directory\n") + OutputDirectory +
                                      QStringLiteral("\ndoes not exist.\nThe directory will be created."));
    if (QDir().mkpath(OutputDirectory) && QFileInfo(OutputDirectory).isDir()) return true;
    dialogs.showMessage(&window_, QStringLiteral("Error: failed to create\n") + OutputDirectory +
                                      QStringLiteral("\ndirectory."));
    return false;
}

void ConverterPage::showProgress(const sulcara::batch::FormatProgress& progress) {
    window_.ConvertProgressBar->setValue(progress.percent);
    window_.ConvertProgressLabel->setText(QStringLiteral("Conversion progress: ") +
                                          QString::number(progress.percent) + QStringLiteral(" % of ") +
                                          progress.mask + QStringLiteral(" format files"));
}

void ConverterPage::showConverted(const QString& input, const QImage& picture) {
    if (!picture.isNull()) // a null picture: newer ones are on their way
        window_.showConvertedPicture(input, picture);
}

void ConverterPage::finishRun(const sulcara::batch::RunSummary& summary) {
    // Start is enabled again however the run ended, even when the listing failed.
    setRunning(false);
    UserDialogs& dialogs = window_.dialogs();
    if (summary.listingFailed) {
        // The run could not even list its files: the progress display stays as it was.
        dialogs.showMessage(&window_, QStringLiteral("Error:Incorrect path or search mask"));
        return;
    }
    window_.ConvertProgressLabel->hide();
    window_.ConvertProgressBar->hide();
    const int failed = static_cast<int>(summary.failed.size());
    // A stopped run always reports. A finished run reports only when some files failed, so a clean
    // run ends without a message.
    if (summary.stopped) {
        dialogs.showMessage(&window_, QStringLiteral("Conversion stopped: %1 converted, %2 failed.")
                                              .arg(filesText(summary.converted))
                                              .arg(failed) +
                                          failureListText(summary.failed));
    } else if (failed > 0) {
        dialogs.showMessage(&window_, QStringLiteral("Conversion finished: %1 converted, %2 failed.")
                                              .arg(filesText(summary.converted))
                                              .arg(failed) +
                                          failureListText(summary.failed));
    }
}

void ConverterPage::StopConversionButtonClick() {
    StopRequested = true;
    engine_.requestStop();
    // Stop is disabled at once so it cannot be pressed twice; finishRun restores the buttons when
    // the engine finishes.
    StopConversionButton->setEnabled(false);
}

void ConverterPage::setRunning(bool running) {
    StartConversionButton->setEnabled(!running);
    StopConversionButton->setEnabled(running);
}

bool ConverterPage::isRunning() const {
    return engine_.isRunning();
}

// Used while the window closes: the run's end is not reported any more.
void ConverterPage::stopAndWait() {
    if (!engine_.isRunning()) return;
    // Disconnecting first means finishRun and the progress handlers never touch the controls of a
    // closing window.
    disconnect(&engine_, nullptr, this, nullptr);
    StopRequested = true;
    engine_.requestStop();
    engine_.waitForFinished();
}
