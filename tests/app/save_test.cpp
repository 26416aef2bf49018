// Saving from the save panel: each of the ten types written under its own extension and read
// back, the WSQ options and their key filters, cancelling, and writes that fail.
#include "window_fixture.h"

#include "fault_injection.h"
#include "file_types.h"
#include "image_view.h"
#include "picture_io.h"
#include "resolution_files.h"
#include "wsq.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>

#include <cstdlib>

namespace {

struct WsqFacts {
    int width = 0, height = 0, ppi = 0;
    QByteArray comment;
};

WsqFacts readWsq(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    sulcara::DecodedPicture decoded;
    QString error;
    if (!sulcara::decodePicture(bytes, QStringLiteral(".wsq"), &decoded, &error)) return {};
    return {decoded.width, decoded.height, decoded.ppi, decoded.comment};
}

} // namespace

class SaveTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        openTestPicture(64, 48);
    }
    // Runs the panel: choose the row, confirm, answer the save dialog with the name.
    void saveThroughPanel(int row, const QString& answer) {
        window->SaveButton->click();
        window->FileTypeComboBox->setCurrentIndex(row);
        dialogs->saveAnswers << answer;
        window->OKSaveButton->click();
    }
};

TEST_F(SaveTest, EachTypeIsWrittenUnderItsOwnExtensionAndReadsBack) {
    const auto& table = sulcara::fileTypeTable();
    for (int row = 0; row < static_cast<int>(table.size()); ++row) {
        SCOPED_TRACE(table[row].description);
        dialogs->saveFilters.clear();
        saveThroughPanel(row, path(QStringLiteral("out%1.png").arg(row)));
        const QString expected = path(QStringLiteral("out%1").arg(row)) + QLatin1String(table[row].extension);
        EXPECT_EQ(dialogs->saveFilters, QStringList{QLatin1String(table[row].description)});
        ASSERT_TRUE(QFile::exists(expected)) << expected.toStdString();
        if (row != 7) {
            EXPECT_FALSE(QFile::exists(path(QStringLiteral("out%1.png").arg(row))));
        }
        QFile file(expected);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        sulcara::DecodedPicture decoded;
        QString error;
        ASSERT_TRUE(
            sulcara::decodePicture(file.readAll(), QLatin1String(table[row].extension), &decoded, &error))
            << error.toStdString();
        // An icon file holds square pictures only: the encoder makes an icon of the picture.
        if (table[row].type != sulcara::FileType::Icns) {
            EXPECT_EQ(decoded.picture.size(), QSize(64, 48));
        }
        EXPECT_TRUE(dialogs->messages.isEmpty()) << dialogs->messages.join('\n').toStdString();
    }
}

// An icon keeps the print's proportions; one larger than the largest icon is scaled down, and
// the window says so after the save.
TEST_F(SaveTest, IcnsKeepsTheProportionsAndSaysWhenItScaledDown) {
    saveThroughPanel(2, path(QStringLiteral("print")));
    EXPECT_TRUE(dialogs->messages.isEmpty()) << dialogs->messages.join('\n').toStdString();
    openTestPicture(1100, 600);
    saveThroughPanel(2, path(QStringLiteral("wide")));
    ASSERT_EQ(dialogs->messages.size(), 1);
    EXPECT_EQ(
        dialogs->messages[0],
        QStringLiteral("The picture was scaled down from 1100 x 600 to 1024 x 558 to fit the largest ICNS "
                       "icon (1024 x 1024)."));
    for (const auto& [name, side] : {std::pair{"print.icns", 64}, {"wide.icns", 1024}}) {
        sulcara::DecodedPicture decoded;
        QString error;
        ASSERT_TRUE(sulcara::loadPictureFromFile(path(QLatin1String(name)), &decoded, &error))
            << error.toStdString();
        EXPECT_EQ(decoded.picture.size(), QSize(side, side)) << name;
        EXPECT_EQ(qAlpha(decoded.picture.pixel(side / 2, 0)), 0) << name; // above the print: transparent
        EXPECT_EQ(qAlpha(decoded.picture.pixel(side / 2, side / 2)), 255) << name;
    }
}

TEST_F(SaveTest, WsqTakesResolutionCommentAndBitRateFromThePanel) {
    window->SaveButton->click();
    window->ppiEdit->setText(QStringLiteral("300"));
    window->BitrateEdit->setText(QString());
    window->comment_textEdit->setText(QStringLiteral("scanned today"));
    dialogs->saveAnswers << path(QStringLiteral("scan"));
    window->OKSaveButton->click();
    const WsqFacts facts = readWsq(path(QStringLiteral("scan.wsq")));
    EXPECT_EQ(facts.width, 64);
    EXPECT_EQ(facts.height, 48);
    EXPECT_EQ(facts.ppi, 300);
    EXPECT_EQ(facts.comment, QByteArray("scanned today"));
    EXPECT_DOUBLE_EQ(window->pictureWork.bitrate, 0.75); // an empty field gives the default
    EXPECT_EQ(window->pictureWork.ppi, 300);
    EXPECT_STREQ(window->pictureWork.comment_text.get(), "scanned today");
}

// A 1000 ppi print keeps its resolution through a PNG saved from the window and back into WSQ;
// the panel's field starts at the picture's resolution and what the user types there wins.  A
// picture that records none starts at 500.
TEST_F(SaveTest, ResolutionOfThePrintGoesThroughEverySave) {
    window->OpenImageFromFile(writeFile(QStringLiteral("print.wsq"), makeWsqFile(64, 48, 1000, "left")),
                              sulcara::kOpenOrdinary);
    window->SaveButton->click();
    EXPECT_EQ(window->ppiEdit->text(), QStringLiteral("1000"));
    window->CancelButton->click();
    saveThroughPanel(7, path(QStringLiteral("print.png")));
    ASSERT_TRUE(QFile::exists(path(QStringLiteral("print.png"))));

    window->OpenImageFromFile(path(QStringLiteral("print.png")), sulcara::kOpenOrdinary);
    saveThroughPanel(0, path(QStringLiteral("again")));
    EXPECT_EQ(readWsq(path(QStringLiteral("again.wsq"))).ppi, 1000);

    window->SaveButton->click();
    window->ppiEdit->setText(QStringLiteral("600"));
    dialogs->saveAnswers << path(QStringLiteral("asked"));
    window->OKSaveButton->click();
    EXPECT_EQ(readWsq(path(QStringLiteral("asked.wsq"))).ppi, 600);
    window->SaveButton->click();
    EXPECT_EQ(window->ppiEdit->text(), QStringLiteral("600")); // same picture: the user's value stays
    window->CancelButton->click();

    openTestPicture(64, 48);
    window->SaveButton->click();
    EXPECT_EQ(window->ppiEdit->text(), QStringLiteral("500"));
    window->CancelButton->click();
    saveThroughPanel(7, path(QStringLiteral("plain.png")));
    QFile plain(path(QStringLiteral("plain.png")));
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    EXPECT_FALSE(sulcara::resolutionInFile(plain.readAll())) << "a made-up resolution was written";
}

TEST_F(SaveTest, PanelShowsWsqOptionsOnlyForWsqAndHidesTheZoomPanelMeanwhile) {
    window->SaveButton->click();
    EXPECT_EQ(window->SulcaraTabControl->currentWidget(), window->TabItemImage);
    EXPECT_TRUE(window->ChooseFileTypePanel->isVisible());
    EXPECT_TRUE(window->ZoomPanel->isHidden());
    const QList<QWidget*> options{window->ppiLabel, window->BitrateLabel, window->comment_textLabel,
                                  window->ppiEdit,  window->BitrateEdit,  window->comment_textEdit};
    for (const QWidget* option : options)
        EXPECT_TRUE(option->isVisible());
    window->FileTypeComboBox->setCurrentIndex(7);
    for (const QWidget* option : options)
        EXPECT_TRUE(option->isHidden());
    window->CancelButton->click();
    EXPECT_TRUE(window->ChooseFileTypePanel->isHidden());
    EXPECT_FALSE(window->ZoomPanel->isHidden());
    EXPECT_FALSE(window->ppiEdit->isHidden());
    EXPECT_TRUE(dialogs->saveFilters.isEmpty());
}

TEST_F(SaveTest, CancelledDialogWritesNothingAndRestoresTheInformationLine) {
    const QString before = window->StatusLabel->text();
    window->SaveButton->click();
    window->OKSaveButton->click(); // the scripted dialog cancels
    EXPECT_EQ(window->StatusLabel->text(), before);
    EXPECT_TRUE(window->SulcaraTabControl->isEnabled());
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("start.png")});
}

// A write that cannot be done is reported and leaves no file, in every type.  A WSQ save says
// exactly its one conversion message; the other types add the file and the reason.
TEST_F(SaveTest, FailedWritesAreReportedAndLeaveNoFile) {
    const QString missingFolder = path(QStringLiteral("no-such-folder/out.png"));
    const struct {
        int row;
        const char* message;
        bool wholeMessage;
    } cases[] = {{0, "Error: unable to convert image into WSQ format.", true},
                 {4, "Error: unable to save image file.", false},
                 {7, "Error: unable to save image file.", false}};
    for (const auto& failing : cases) {
        SCOPED_TRACE(failing.row);
        dialogs->messages.clear();
        saveThroughPanel(failing.row, missingFolder);
        ASSERT_EQ(dialogs->messages.size(), 1);
        if (failing.wholeMessage) {
            EXPECT_EQ(dialogs->messages[0], QLatin1String(failing.message));
        } else {
            EXPECT_TRUE(dialogs->messages[0].startsWith(QLatin1String(failing.message) + QLatin1Char('\n')))
                << dialogs->messages[0].toStdString();
        }
        EXPECT_TRUE(window->SulcaraTabControl->isEnabled());
    }
    EXPECT_FALSE(QDir(path(QStringLiteral("no-such-folder"))).exists());
}

TEST_F(SaveTest, ExistingFileIsReplacedWhole) {
    const QString target = writeFile(QStringLiteral("old.png"), QByteArray(100000, 'x'));
    saveThroughPanel(7, target);
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    sulcara::DecodedPicture decoded;
    QString error;
    EXPECT_TRUE(sulcara::decodePicture(file.readAll(), QStringLiteral(".png"), &decoded, &error))
        << error.toStdString();
    EXPECT_EQ(decoded.picture.size(), QSize(64, 48));
}

TEST_F(SaveTest, ResolutionFieldTakesDigitsOnly) {
    window->SaveButton->click();
    QLineEdit* field = window->ppiEdit;
    field->setFocus();
    field->setText(QStringLiteral("5"));
    field->end(false);
    QTest::keyClicks(field, QStringLiteral("0a.,0 -"));
    EXPECT_EQ(field->text(), QStringLiteral("500"));
    // A typo can be corrected: editing keys and the editing shortcuts still work.
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), QStringLiteral("50"));
    QTest::keyClick(field, Qt::Key_Left);
    QTest::keyClick(field, Qt::Key_Delete);
    EXPECT_EQ(field->text(), QStringLiteral("5"));
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier); // select all
    QTest::keyClicks(field, QStringLiteral("1x2"));
    EXPECT_EQ(field->text(), QStringLiteral("12"));
}

TEST_F(SaveTest, BitRateFieldTakesOneSeparatorAndAtMostSixtyTwoCharacters) {
    window->SaveButton->click();
    QLineEdit* field = window->BitrateEdit;
    field->setFocus();
    field->clear();
    QTest::keyClicks(field, QStringLiteral("1x.5.,2"));
    EXPECT_EQ(field->text(), QStringLiteral("1.52"));
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), QStringLiteral("1.5"));

    field->setText(QString(61, QLatin1Char('1')));
    field->end(false);
    QTest::keyClick(field, Qt::Key_2);
    EXPECT_EQ(field->text().size(), 62);
    QTest::keyClick(field, Qt::Key_3);
    EXPECT_EQ(field->text().size(), 62);
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text().size(), 61);
}

TEST_F(SaveTest, ReturnConfirmsAndEscapeCancelsThePanel) {
    window->SaveButton->click();
    window->FileTypeComboBox->setCurrentIndex(7);
    QTest::keyClick(window->ChooseFileTypePanel->focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(window->ChooseFileTypePanel->isHidden());
    EXPECT_TRUE(dialogs->saveFilters.isEmpty());
    window->SaveButton->click();
    dialogs->saveAnswers << path(QStringLiteral("by-return.png"));
    QTest::keyClick(window->ChooseFileTypePanel->focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("by-return.png"))));
}

// An open list in the panel takes Return and Escape itself: they pick or close the list, and the
// panel stays open.
TEST_F(SaveTest, OpenTypeListTakesReturnAndEscapeFirst) {
    window->SaveButton->click();
    QComboBox* list = window->FileTypeComboBox;
    list->setCurrentIndex(0);
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        list->showPopup();
        ASSERT_NE(QApplication::activePopupWidget(), nullptr);
        QTest::keyClick(list->view(), Qt::Key_Down);
        QTest::keyClick(list->view(), key);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        QCoreApplication::processEvents();
        EXPECT_FALSE(window->ChooseFileTypePanel->isHidden());
        EXPECT_TRUE(dialogs->saveFilters.isEmpty());
    }
    EXPECT_EQ(list->currentIndex(), 1); // Escape kept the row, Return took the next
    window->activateWindow(); // the window system gives it back when a popup closes; this one does not
    QCoreApplication::processEvents();
    QTest::keyClick(window->ChooseFileTypePanel->focusWidget(), Qt::Key_Escape); // the panel's own key again
    EXPECT_TRUE(window->ChooseFileTypePanel->isHidden());
}

// The save dialog starts beside the picture; the open dialog where the user last chose a file,
// or in the Pictures or Documents folder the first time.
TEST_F(SaveTest, DialogsStartInTheFoldersAUserExpects) {
    QSettings().remove(QStringLiteral("Dialogs/LastFolder"));
    QDir(folder.path()).mkpath(QStringLiteral("prints"));
    window->OnOpenFile(writePicture(QStringLiteral("prints/first.png"), makeTestPicture(64, 48)));
    saveThroughPanel(1, QString()); // cancelled
    EXPECT_EQ(dialogs->saveFolders, QStringList{path(QStringLiteral("prints"))});

    dialogs->openAnswers << writePicture(QStringLiteral("second.png"), makeTestPicture(64, 48));
    window->OpenButton->click();
    window->OpenButton->click(); // cancelled: starts where the last file was chosen
    ASSERT_EQ(dialogs->openFolders.size(), 2);
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    EXPECT_TRUE(dialogs->openFolders[0] == pictures || dialogs->openFolders[0] == documents ||
                dialogs->openFolders[0] == QDir::homePath())
        << dialogs->openFolders[0].toStdString();
    EXPECT_EQ(dialogs->openFolders[1], folder.path());
}

// A save onto a full disk (here: a file size limit) reports the system's reason and leaves the
// file that was there as it was, for WSQ and for the other types alike.
TEST_F(SaveTest, WriteThatRunsOutOfSpaceKeepsTheOldFile) {
    const QByteArray old(3000, 'o');
    const struct {
        int row;
        const char* name;
        QString message;
    } cases[] = {{0, "old.wsq", QStringLiteral("Error: unable to convert image into WSQ format.")},
                 {1, "old.bmp", QStringLiteral("Error: unable to save image file.\n%1\nfile too large")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = writeFile(QString::fromLatin1(c.name), old);
        dialogs->messages.clear();
        {
            sulcara::testing::FileSizeLimit limit(256); // the new files need more
            saveThroughPanel(c.row, target);
        }
        ASSERT_EQ(dialogs->messages.size(), 1);
        EXPECT_EQ(dialogs->messages[0], c.message.contains("%1") ? c.message.arg(target) : c.message);
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), old);
        EXPECT_TRUE(window->SulcaraTabControl->isEnabled());
    }
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name).filter(".old"),
              QStringList{});
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name).filter(".new"),
              QStringList{});
}
