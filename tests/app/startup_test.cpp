// The window as it comes up, the tab and menu commands, the About page and the layout on resize.
#include "window_fixture.h"

#include "about_text.h"
#include "converter_page.h"
#include "double_track_bar.h"
#include "file_open_dialog/file_open_form.h"
#include "file_types.h"
#include "type8_page.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace {

// Collects tab texts in index order and skips tabs hidden with setTabVisible, so a hidden tab such
// as Type-8 does not appear in the list.
QStringList visibleTabTexts(const QTabWidget* tabs) {
    QStringList texts;
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->isTabVisible(i)) texts << tabs->tabText(i);
    }
    return texts;
}

// Skips separators so the expected lists name only the commands.
QStringList actionTexts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator()) texts << action->text();
    }
    return texts;
}

} // namespace

using StartupTest = WindowTest;

// With no picture open, saving is disabled on both the button and the menu. The bitrate starts at
// 0.75, the same value an empty bitrate field gives when saving.
TEST_F(StartupTest, WindowComesUpOnTheMenuTabWithoutAPicture) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Veltrano Sulcara"));
    EXPECT_EQ(window->SulcaraTabControl->currentWidget(), window->TabItemMenu);
    EXPECT_EQ(visibleTabTexts(window->SulcaraTabControl),
              (QStringList{"Menu", "Image", "Converter", "About"}));
    EXPECT_FALSE(window->SaveButton->isEnabled());
    EXPECT_FALSE(window->MenuSaveImage->isEnabled());
    EXPECT_TRUE(window->CurrentPicture.isNull());
    EXPECT_TRUE(window->OpenFileRadioButton->isChecked());
    EXPECT_TRUE(window->DownloadURLEdit->text().isEmpty());
    EXPECT_TRUE(window->NativeFileOpenDialogCheckBox->isChecked());
    EXPECT_FALSE(window->WSQOpenSaveDialogTimer->isActive());
    EXPECT_TRUE(window->FileOpenForm->isHidden());
    EXPECT_DOUBLE_EQ(window->pictureWork.bitrate, 0.75);
}

// For the shown widgets, isVisible needs the whole chain of parents to be visible. For the hidden
// ones, isHidden checks only the widget's own flag, so passing proves that each was hidden
// explicitly and not merely inside a hidden parent.
TEST_F(StartupTest, OnlyTheCommandsOfThisReleaseAreShownOnTheMenuTab) {
    for (QWidget* shown : std::initializer_list<QWidget*>{
             window->OpenButton, window->SaveButton, window->CopyButton, window->PasteButton,
             window->AboutButton, window->Type8SignatureButton, window->ZoomToolBarCheckBox,
             window->DownloadURLEdit, window->FTPLogMemo}) {
        EXPECT_TRUE(shown->isVisible()) << shown->objectName().toStdString();
    }
    for (QWidget* hidden : std::initializer_list<QWidget*>{
             window->NativeFileOpenDialogCheckBox, window->ConverterButton,
             window->CertifyDecodeWSQintoPGMButton, window->CertifyEncodePGMintoWSQButton,
             window->StartFTPButton, window->ConvertProgressLabel, window->ConvertProgressBar}) {
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
    }
}

// The panel starts in its short form: its four zoom controls stay hidden until "More" is pressed.
// The factor 1.3 lies within the track bar's range of 1.0 to 2.0.
TEST_F(StartupTest, ZoomPanelStartsShortAtItsPlaceWithFactorOnePointThree) {
    EXPECT_FALSE(window->ZoomPanel->isHidden());
    EXPECT_TRUE(window->ZoomPanelShown);
    EXPECT_EQ(window->ZoomPanel->pos(), QPoint(450, 190));
    EXPECT_EQ(window->ZoomPanel->height(), 130);
    EXPECT_EQ(window->MoreLessCornerButton->text(), QStringLiteral("More"));
    EXPECT_TRUE(window->ZoomLabel->isHidden());
    EXPECT_TRUE(window->ZoomTrackBar->isHidden());
    EXPECT_TRUE(window->ZoomEdit->isHidden());
    EXPECT_TRUE(window->ZoomCheckBox->isHidden());
    EXPECT_DOUBLE_EQ(window->ZoomFactor, 1.3);
    EXPECT_EQ(window->ZoomEdit->text(), QStringLiteral("1.3"));
    EXPECT_FALSE(window->ZoomEdit->isEnabled());
    // The track bar's value is compared with a tolerance, unlike ZoomFactor, which is compared
    // exactly.
    EXPECT_NEAR(window->ZoomTrackBar->doubleValue(), 1.3, 1e-9);
    EXPECT_DOUBLE_EQ(window->ZoomTrackBar->minimumValue(), 1.0);
    EXPECT_DOUBLE_EQ(window->ZoomTrackBar->maximumValue(), 2.0);
    EXPECT_TRUE(window->MenuZoomToolbar->isChecked());
    EXPECT_TRUE(window->ZoomToolBarCheckBox->isChecked());
    EXPECT_TRUE(window->ChooseFileTypePanel->isHidden());
    EXPECT_EQ(window->ChooseFileTypePanel->pos(), QPoint(0, 0));
}

// Both type lists must match the table row for row and start on row 0. The converter's input list
// has an extra "All image formats" row on top, so its row r holds description r - 1. With 11 rows,
// the table must have ten entries.
TEST_F(StartupTest, TypeListsFollowTheFileTypeTable) {
    QStringList descriptions;
    for (const auto& row : sulcara::fileTypeTable())
        descriptions << QLatin1String(row.description);
    for (const QComboBox* list : {window->FileTypeComboBox, window->Converter->OutputFileTypeComboBox}) {
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->itemText(i);
        EXPECT_EQ(items, descriptions) << list->objectName().toStdString();
        EXPECT_EQ(list->currentIndex(), 0);
    }
    const QListWidget* formats = window->Converter->InputFileFormatsListBox;
    ASSERT_EQ(formats->count(), 11);
    EXPECT_EQ(formats->item(0)->text(), QStringLiteral("All image formats"));
    for (int row = 0; row < formats->count(); ++row) {
        EXPECT_EQ(formats->item(row)->checkState(), Qt::Unchecked);
        if (row > 0) {
            EXPECT_EQ(formats->item(row)->text(), descriptions[row - 1]);
        }
    }
    // There are sixteen masks for the ten types because some types have more than one extension.
    EXPECT_EQ(window->FileMasks,
              (QStringList{"*.wsq", "*.bmp", "*.icns", "*.jpg", "*.jpeg", "*.jfif", "*.jp2", "*.jpf", "*.jpc",
                           "*.j2k", "*.j2c", "*.gif", "*.png", "*.tif", "*.tiff", "*.tga"}));
    EXPECT_FALSE(window->Converter->StopConversionButton->isEnabled());
    EXPECT_TRUE(window->Converter->StartConversionButton->isEnabled());
    EXPECT_EQ(window->Type8->NISTType8ComboBox->count(), 2);
    EXPECT_EQ(window->Type8->NISTType8ComboBox->itemText(1),
              QStringLiteral("ANSI/EIA-538-1988 facsimile compression"));
    EXPECT_EQ(window->Type8->NISTType8WidthEdit->text(), QStringLiteral("0"));
    EXPECT_EQ(window->Type8->NISTType8HeightEdit->text(), QStringLiteral("0"));
}

// Shortcuts are compared with the platform's standard key sequences, so the check holds on each
// platform whatever the actual keys are.
TEST_F(StartupTest, MenuBarCarriesTheCommandsWithStandardShortcuts) {
    EXPECT_EQ(actionTexts(window->MenuFile), (QStringList{"Open Image", "Save Image", "Quit"}));
    EXPECT_EQ(actionTexts(window->MenuEdit), (QStringList{"Copy", "Paste"}));
    EXPECT_EQ(actionTexts(window->NameView), (QStringList{"Show zoom toolbar"}));
    EXPECT_EQ(actionTexts(window->MenuTools),
              (QStringList{"File format converter", "NIST Type-8 signature image converter",
                           "WSQ certification...", "FTP server..."}));
    EXPECT_EQ(actionTexts(window->MenuHelp), (QStringList{"About"}));
    const struct {
        QAction* action;
        QKeySequence::StandardKey key;
    } shortcuts[] = {{window->MenuOpenImage, QKeySequence::Open},
                     {window->MenuSaveImage, QKeySequence::Save},
                     {window->MenuExit, QKeySequence::Quit},
                     {window->MenuCopy, QKeySequence::Copy},
                     {window->MenuPaste, QKeySequence::Paste}};
    for (const auto& expected : shortcuts) {
        EXPECT_EQ(expected.action->shortcut(), QKeySequence(expected.key))
            << expected.action->text().toStdString();
    }
}

// findChildren also reaches widgets that live in separate top-level windows owned by the form. The
// window() check keeps only labels and buttons of the main window itself. The radio-button loop
// has no such filter.
TEST_F(StartupTest, LabelsButtonsAndRadioButtonsShareOneTextSize) {
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (label->window() != window.get()) continue;
        // Any label whose text contains '%' must be the progress label, which is the only one
        // exempt from the size rules.
        if (label->text().contains(QLatin1Char('%'))) {
            EXPECT_EQ(label, window->ConvertProgressLabel);
            continue;
        }
        EXPECT_EQ(label->height(), 20) << label->objectName().toStdString();
        EXPECT_EQ(label->font().pixelSize(), 12) << label->objectName().toStdString();
    }
    for (const QPushButton* button : window->findChildren<QPushButton*>()) {
        if (button->window() != window.get()) continue;
        EXPECT_EQ(button->height(), 40) << button->objectName().toStdString();
        EXPECT_EQ(button->font().pixelSize(), 12) << button->objectName().toStdString();
    }
    for (const QRadioButton* radio : window->findChildren<QRadioButton*>()) {
        EXPECT_EQ(radio->height(), 20) << radio->objectName().toStdString();
    }
}

TEST_F(StartupTest, AboutPageDescribesTheProgramAndTheSystem) {
    EXPECT_EQ(window->AboutProgramDescriptionLabel->text(), QStringLiteral("Sulcara v. 1.0"));
    const QStringList lines = window->ProgramDescriptionMemo->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 34); // 31 entries, the background being four paragraphs
    EXPECT_EQ(lines.first(),
              QStringLiteral("Reads and converts between WSQ and other graphic file formats."));
    EXPECT_EQ(lines[3], kMakerWebAddress);
    EXPECT_EQ(lines[16], QStringLiteral("WSQ format description"));
    for (int paragraph = 18; paragraph < 22; ++paragraph)
        EXPECT_GT(lines[paragraph].size(), 80);
    EXPECT_EQ(lines.last(), QStringLiteral("Multiple images per file: No"));
    EXPECT_EQ(window->SysInfoMemo->toPlainText(),
              QStringLiteral("Operating System: ") + QSysInfo::prettyProductName());
    EXPECT_TRUE(window->SysInfoMemo->isReadOnly());
}

// The data folder must lie under XDG_DATA_HOME, which shows that the lookup went to the test's own
// folder and not the user's real one.
TEST_F(StartupTest, ApplicationFolderIsCreated) {
    // The test's own data folder starts empty, so the folder can only exist because start-up made it.
    const QString appFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    EXPECT_TRUE(appFolder.startsWith(qEnvironmentVariable("XDG_DATA_HOME") + QLatin1Char('/')))
        << appFolder.toStdString();
    EXPECT_TRUE(QDir(appFolder).exists());
}

// At 800 pixels wide, both memos run from x = 8 with a width of 772, so their right edge is at
// 780. The converter fields must end at the same 780, 20 pixels inside the window width.
TEST_F(StartupTest, ResizeLaysOutTheAboutTextsAndConverterFields) {
    window->resize(800, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->ScreenWidth, 800);
    EXPECT_EQ(window->ScreenHeight, 600);
    EXPECT_EQ(window->ProgramDescriptionMemo->geometry(), QRect(8, 176, 772, 254));
    EXPECT_EQ(window->SysInfoMemo->geometry(), QRect(8, 450, 772, 50));
    for (const QWidget* wide : std::initializer_list<QWidget*>{window->Converter->InputFileFormatsListBox,
                                                               window->Converter->InputDirectoryEdit,
                                                               window->Converter->OutputDirectoryEdit}) {
        EXPECT_EQ(wide->x() + wide->width(), 780) << wide->objectName().toStdString();
    }
}

// Each command starts from the Menu tab, so a command that did nothing could not pass by landing
// on its expected page. "About OK" goes to the Image tab, not back to Menu. The member pointer
// picks the expected page from the window after the command has run.
TEST_F(StartupTest, TabCommandsActivateTheirPages) {
    const struct {
        const char* command;
        std::function<void(TSulcaraMainForm&)> run;
        QWidget* TSulcaraMainForm::*page;
    } commands[] = {
        {"About button", [](TSulcaraMainForm& w) { w.AboutButton->click(); },
         &TSulcaraMainForm::TabItemAbout},
        {"Help > About", [](TSulcaraMainForm& w) { w.MenuAboutSulcara->trigger(); },
         &TSulcaraMainForm::TabItemAbout},
        {"About OK", [](TSulcaraMainForm& w) { w.AboutOkButton->click(); }, &TSulcaraMainForm::TabItemImage},
        {"Tools > converter", [](TSulcaraMainForm& w) { w.MenuFileConverter->trigger(); },
         &TSulcaraMainForm::TabItemConverter},
    };
    for (const auto& command : commands) {
        window->SulcaraTabControl->setCurrentWidget(window->TabItemMenu);
        command.run(*window);
        // The member pointer is dereferenced only now because the page widgets are read from the
        // window when the check runs.
        EXPECT_EQ(window->SulcaraTabControl->currentWidget(), (*window).*command.page) << command.command;
    }
}

// The tab is opened and closed once by each command. The second round therefore also proves that a
// closed Type-8 tab can be shown again, and that closing it always leads to the Image tab.
TEST_F(StartupTest, Type8TabIsShownByItsCommandsAndHiddenByClose) {
    const int type8 = window->SulcaraTabControl->indexOf(window->TabItemNISTType8Data);
    for (const auto& open : {std::function<void()>([&] { window->MenuNISTType8DataConverter->trigger(); }),
                             std::function<void()>([&] { window->Type8SignatureButton->click(); })}) {
        open();
        EXPECT_TRUE(window->SulcaraTabControl->isTabVisible(type8));
        EXPECT_EQ(window->SulcaraTabControl->currentWidget(), window->TabItemNISTType8Data);
        window->Type8->NISTType8CloseButton->click();
        EXPECT_FALSE(window->SulcaraTabControl->isTabVisible(type8));
        EXPECT_EQ(window->SulcaraTabControl->currentWidget(), window->TabItemImage);
    }
}

// Switching to the file source empties the field but keeps the typed address, which comes back
// when the URL source is chosen again.
TEST_F(StartupTest, SourceSwitchRemembersTheAddressTypedLast) {
    QTest::mouseClick(window->OpenURLRadioButton, Qt::LeftButton);
    // No made-up address is filled in; the field shows the form of one.
    EXPECT_TRUE(window->DownloadURLEdit->text().isEmpty());
    EXPECT_EQ(window->DownloadURLEdit->placeholderText(), kDownloadAddressPlaceholder);
    // The address uses the loopback host, so no outside server is named.
    window->DownloadURLEdit->setText(QStringLiteral("http://127.0.0.1/other.png"));
    QTest::mouseClick(window->OpenFileRadioButton, Qt::LeftButton);
    EXPECT_TRUE(window->DownloadURLEdit->text().isEmpty());
    QTest::mouseClick(window->OpenURLRadioButton, Qt::LeftButton);
    EXPECT_EQ(window->DownloadURLEdit->text(), QStringLiteral("http://127.0.0.1/other.png"));
}

TEST_F(StartupTest, QuitClosesTheWindow) {
    window->MenuExit->trigger();
    EXPECT_FALSE(window->isVisible());
}

// With the window shrunk, the converter page must be scrollable; the ASSERT checks that. After
// scrolling to the bottom, a focus change to a field must not move the page. FormFocusChanged is
// called directly, so the check does not depend on when focus events arrive.
TEST_F(StartupTest, MovingTheFocusKeepsTheConverterPageWhereTheUserScrolledIt) {
    window->resize(500, 300);
    window->SulcaraTabControl->setCurrentWidget(window->TabItemConverter);
    QCoreApplication::processEvents();
    QScrollBar* scroll = window->Converter->ConverterScrollBox->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0);
    scroll->setValue(scroll->maximum());
    window->Converter->OutputDirectoryEdit->setFocus();
    window->FormFocusChanged();
    EXPECT_EQ(scroll->value(), scroll->maximum());
}

TEST_F(StartupTest, KeyboardOverTheFocusedFieldScrollsTheConverterPageUntilItHides) {
    window->resize(500, 300);
    window->SulcaraTabControl->setCurrentWidget(window->TabItemConverter);
    QCoreApplication::processEvents();
    window->Converter->OutputDirectoryEdit->setFocus();
    // The field's rectangle is taken in window coordinates so the keyboard can be placed relative
    // to its top.
    const QRect field(window->Converter->OutputDirectoryEdit->mapTo(window.get(), QPoint(0, 0)),
                      window->Converter->OutputDirectoryEdit->size());
    // A keyboard over the lower part of the window, covering the field.
    const QRect keyboard(window->mapToGlobal(QPoint(0, field.top() + 2)), QSize(500, 300 - field.top() - 2));
    window->FormVirtualKeyboardShown(keyboard);
    EXPECT_TRUE(window->KeyboardOffsetNeeded);
    EXPECT_GT(window->Converter->ConverterScrollBox->verticalScrollBar()->value(), 0);
    // Hiding the keyboard must clear the offset flag and scroll the page back to 0.
    window->FormVirtualKeyboardHidden();
    EXPECT_FALSE(window->KeyboardOffsetNeeded);
    EXPECT_EQ(window->Converter->ConverterScrollBox->verticalScrollBar()->value(), 0);
}
