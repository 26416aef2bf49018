// The Converter tab as a user drives it: the format list, the folder buttons through the in-app
// picker, the checks before a run, a run with its rules, a bad file, Stop and closing the window.
#include "window_fixture.h"

#include "converter_page.h"
#include "file_open_dialog/file_open_form.h"
#include "picture_io.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

class ConverterTest : public WindowTest {
  protected:
    ConverterPage* page() { return window->Converter; }

    void checkRows(std::initializer_list<int> rows) {
        for (int row : rows)
            page()->InputFileFormatsListBox->item(row)->setCheckState(Qt::Checked);
    }
    void setFolders(const QString& input, const QString& output) {
        page()->InputDirectoryEdit->setText(input);
        page()->OutputDirectoryEdit->setText(output);
    }
    // Starts a run and waits until it has ended (the page is idle again).
    void runToEnd() {
        page()->StartConversionButton->click();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !page()->isRunning(); }, 60000));
        QCoreApplication::processEvents(); // the run's end reaches the page
    }
    QString makeFolder(const QString& name) {
        EXPECT_TRUE(QDir().mkpath(path(name)));
        return path(name);
    }
    static QStringList filesIn(const QString& folder) {
        QStringList names;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            names << QDir(folder).relativeFilePath(it.next());
        names.sort();
        return names;
    }
    static QImage readBack(const QString& file) {
        sulcara::DecodedPicture decoded;
        QString error;
        EXPECT_TRUE(sulcara::loadPictureFromFile(file, &decoded, &error)) << error.toStdString();
        return decoded.picture;
    }
};

TEST_F(ConverterTest, AllImageFormatsRowChecksEveryRowOnlyWhileSelected) {
    QListWidget* list = page()->InputFileFormatsListBox;
    ASSERT_EQ(list->count(), 11);
    const auto checkedRows = [list] {
        int checked = 0;
        for (int row = 1; row < list->count(); ++row)
            checked += list->item(row)->checkState() == Qt::Checked;
        return checked;
    };
    list->setCurrentRow(0);
    list->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(checkedRows(), 10);
    list->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(checkedRows(), 0);
    // With another row selected, a check mark is that row's alone.
    list->setCurrentRow(3);
    list->item(3)->setCheckState(Qt::Checked);
    list->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(checkedRows(), 1);
}

TEST_F(ConverterTest, FolderButtonsGoThroughThePickerInFolderMode) {
    TFileOpenForm* picker = window->FileOpenForm;
    const QString chosen = makeFolder(QStringLiteral("chosen"));
    for (QToolButton* button :
         {page()->OpenInputDirectorySpeedButton, page()->OpenOutputDirectorySpeedButton}) {
        button->click();
        EXPECT_TRUE(picker->isVisible());
        EXPECT_EQ(picker->open_directory_or_open_or_save_file, kPickDirectory);
        EXPECT_TRUE(picker->NewFileSpeedButton->isHidden());
        EXPECT_TRUE(window->WSQOpenSaveDialogTimer->isActive());
        picker->open_dialog_file_name_string = chosen;
        picker->open_dialog_has_finished = 1;
        window->WSQOpenSaveDialogTimerTimer();
        EXPECT_FALSE(picker->isVisible());
        EXPECT_EQ(picker->open_dialog_has_finished, 0);
    }
    EXPECT_EQ(page()->InputDirectoryEdit->text(), chosen);
    EXPECT_EQ(page()->OutputDirectoryEdit->text(), chosen);

    // A cancelled pick leaves the field as it was.
    page()->OpenInputDirectorySpeedButton->click();
    picker->open_dialog_file_name_string.clear();
    picker->open_dialog_has_finished = 1;
    window->WSQOpenSaveDialogTimerTimer();
    EXPECT_EQ(page()->InputDirectoryEdit->text(), chosen);
}

TEST_F(ConverterTest, StartChecksTheFoldersFirst) {
    const QString existing = makeFolder(QStringLiteral("in"));
    const QString missing = path(QStringLiteral("nowhere"));
    const struct {
        QString input, output, message;
    } cases[] = {
        {QString(), existing, QStringLiteral("Please select input directory.")},
        {missing, existing,
         QStringLiteral("Error: input directory\n") + missing + QStringLiteral("\ndoes not exist")},
        {existing, QString(), QStringLiteral("Please select output directory.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        dialogs->messages.clear();
        setFolders(c.input, c.output);
        page()->StartConversionButton->click();
        EXPECT_EQ(dialogs->messages, QStringList{c.message});
        EXPECT_FALSE(page()->isRunning());
        EXPECT_TRUE(window->ConvertProgressBar->isHidden());
    }
}

// The rules of a run: formats in table order (a later format's file wins a shared name), files of
// subfolders written flat, a missing output folder announced and made with its parents, every
// picture seen on the "Image" tab.
TEST_F(ConverterTest, RunConvertsEveryCheckedFormatIntoTheOutputFolder) {
    const QString input = makeFolder(QStringLiteral("in/sub"));
    writePicture(QStringLiteral("in/x.bmp"), makeTestPicture(40, 30));
    const QImage fromPng = makeTestPicture(50, 20);
    writePicture(QStringLiteral("in/x.png"), fromPng);
    writePicture(QStringLiteral("in/sub/y.png"), makeTestPicture(16, 16));
    writePicture(QStringLiteral("in/ignored.gif"), makeTestPicture(8, 8)); // its row is not checked
    const QString output = path(QStringLiteral("out/new/folder"));
    setFolders(path(QStringLiteral("in")), output);
    checkRows({2, 8}); // BMP and PNG
    page()->IncludeSubdirectoriesCheckBox->setChecked(true);
    page()->OutputFileTypeComboBox->setCurrentIndex(7); // PNG: lossless, so the pictures compare exactly

    ASSERT_NO_FATAL_FAILURE(runToEnd());
    EXPECT_EQ(dialogs->messages,
              QStringList{QStringLiteral("Output directory\n") + output +
                          QStringLiteral("\ndoes not exist.\nThe directory will be created.")});
    EXPECT_EQ(filesIn(output), (QStringList{"x.png", "y.png"}));
    EXPECT_EQ(readBack(output + QStringLiteral("/x.png")), fromPng.convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(window->SulcaraTabControl->currentWidget(), window->TabItemImage);
    EXPECT_FALSE(window->CurrentPicture.isNull());
    EXPECT_TRUE(window->ConvertProgressBar->isHidden());
    EXPECT_TRUE(window->ConvertProgressLabel->isHidden());
    EXPECT_EQ(window->ConvertProgressLabel->text(),
              QStringLiteral("Conversion progress: 100 % of *.png format files"));
    EXPECT_TRUE(page()->StartConversionButton->isEnabled());
    EXPECT_FALSE(page()->StopConversionButton->isEnabled());
}

// A file that cannot be opened is not saved; the run goes on and ends with one message naming it.
TEST_F(ConverterTest, BadFileIsSkippedAndNamedAtTheEnd) {
    const QString input = makeFolder(QStringLiteral("in"));
    const QString output = makeFolder(QStringLiteral("out"));
    writePicture(QStringLiteral("in/a.png"), makeTestPicture(100, 80));
    const QString broken = writeFile(QStringLiteral("in/b.png"), QByteArray("\x89PNG but nothing else", 21));
    writePicture(QStringLiteral("in/c.png"), makeTestPicture(90, 60));
    setFolders(input, output);
    checkRows({8});

    ASSERT_NO_FATAL_FAILURE(runToEnd());
    EXPECT_EQ(filesIn(output), (QStringList{"a.wsq", "c.wsq"}));
    ASSERT_EQ(dialogs->messages.size(), 1);
    EXPECT_TRUE(dialogs->messages[0].startsWith(
        QStringLiteral("Conversion finished: 2 files converted, 1 failed.\n") + broken +
        QStringLiteral(": ")))
        << dialogs->messages[0].toStdString();
}

// Into WSQ, a print keeps the resolution its file records; a picture without one gets 500 ppi.
TEST_F(ConverterTest, WsqOutputTakesEachPrintsOwnResolution) {
    const QString input = makeFolder(QStringLiteral("in"));
    const QString output = makeFolder(QStringLiteral("out"));
    writeFile(QStringLiteral("in/scan.wsq"), makeWsqFile(64, 48, 1000, "left"));
    writePicture(QStringLiteral("in/plain.png"), makeTestPicture(40, 30));
    setFolders(input, output);
    checkRows({1, 8}); // WSQ and PNG, into WSQ

    ASSERT_NO_FATAL_FAILURE(runToEnd());
    for (const auto& [name, ppi] : {std::pair{"scan.wsq", 1000}, std::pair{"plain.wsq", 500}}) {
        sulcara::DecodedPicture decoded;
        QString error;
        ASSERT_TRUE(
            sulcara::loadPictureFromFile(output + QLatin1Char('/') + QLatin1String(name), &decoded, &error))
            << error.toStdString();
        EXPECT_EQ(decoded.ppi, ppi) << name;
    }
}

// Stop (and closing the window) ends a run after the files being written: nothing half-written
// remains, and the files that were written are complete.
TEST_F(ConverterTest, StopAndCloseLeaveOnlyCompleteFiles) {
    const QString input = makeFolder(QStringLiteral("in"));
    for (int i = 0; i < 24; ++i)
        writePicture(QStringLiteral("in/p%1.png").arg(i, 2, 10, QLatin1Char('0')), makeTestPicture(300, 200));
    for (const bool byClosing : {false, true}) {
        SCOPED_TRACE(byClosing ? "closing the window" : "Stop");
        const QString output =
            makeFolder(byClosing ? QStringLiteral("out-close") : QStringLiteral("out-stop"));
        setFolders(input, output);
        checkRows({8});
        dialogs->messages.clear();
        page()->StartConversionButton->click();
        EXPECT_TRUE(page()->StopConversionButton->isEnabled());
        EXPECT_FALSE(page()->StartConversionButton->isEnabled());
        if (byClosing) {
            window->close();
            EXPECT_FALSE(page()->isRunning());
        } else {
            page()->StopConversionButton->click();
            ASSERT_TRUE(QTest::qWaitFor([this] { return !page()->isRunning(); }, 60000));
            QCoreApplication::processEvents();
            ASSERT_EQ(dialogs->messages.size(), 1);
            EXPECT_TRUE(dialogs->messages[0].startsWith(QStringLiteral("Conversion stopped: ")))
                << dialogs->messages[0].toStdString();
            EXPECT_TRUE(page()->StartConversionButton->isEnabled());
            EXPECT_FALSE(page()->StopConversionButton->isEnabled());
        }
        const QStringList written = filesIn(output);
        EXPECT_LT(written.size(), 24);
        for (const QString& name : written) {
            EXPECT_TRUE(name.endsWith(QLatin1String(".wsq")) && !name.startsWith(QLatin1Char('.')))
                << name.toStdString();
            EXPECT_EQ(readBack(output + QLatin1Char('/') + name).size(), QSize(300, 200));
        }
    }
}

} // namespace
