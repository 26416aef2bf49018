// The "NIST Type-8 image" tab: saving the current picture as Type-8 data with its side file,
// opening such data with a typed or recorded size, the messages on the way, both dialogs' routes,
// and the number fields.
#include "window_fixture.h"

#include "file_open_dialog/file_open_form.h"
#include "type8_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace {

// Status line expected after opening the 16 x 2 halves picture saved with compression index 1; the
// round trip and the unknown-compression case both compare against this text.
const QString kFacsimileLine = QStringLiteral(
    "Image info: width = 16, height = 2, compression = ANSI/EIA-538-1988 facsimile compression");
// The same message is expected when opening with no size known at all and when saving while no
// picture is shown, where the size is zero.
const QString kSizeMissing = QStringLiteral("Error: Please enter image width and height.");

// Left half black, right half white.
QImage halves(int width, int height) {
    // ARGB32 lets setPixel take qRgb values directly; for width 16, columns 0 to 7 are black and 8
    // to 15 white, and for width 10 the split falls after column 4.
    QImage picture(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, x < width / 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    }
    return picture;
}

// Taking the image by value means the caller's copy keeps its pixels, and invertPixels swaps black
// and white in this one.
QImage inverted(QImage picture) {
    picture.invertPixels();
    return picture;
}

// An unopenable file gives an empty array, so a file that was never written fails the comparison
// with its expected bytes instead of stopping the test.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class Type8Test : public WindowTest {
  protected:
    Type8Page& page() { return *window->Type8; }

    void showPicture(const QImage& picture) {
        // The picture reaches the window through its ordinary open path. The ASSERT ends the test
        // early if that open did not take, because every later check reads CurrentPicture.
        window->OnOpenFile(writePicture(QStringLiteral("shown.png"), picture));
        ASSERT_EQ(window->CurrentPicture.size(), picture.size());
    }
    // Index 0 of the combo box saves uncompressed data and index 1 facsimile data, as the status
    // lines in these tests show. The save answer is queued before the click, and the click uses it
    // up.
    void saveAs(const QString& name, int compression) {
        page().NISTType8ComboBox->setCurrentIndex(compression);
        dialogs->saveAnswers << path(name);
        page().NISTType8SaveButton->click();
    }
    // As with saving, the queued path is what the open dialog returns when the button is clicked.
    void openAs(const QString& name) {
        dialogs->openAnswers << path(name);
        page().NISTType8OpenButton->click();
    }
    // Both sides are converted to RGB32, so only pixel values are compared and not the format each
    // image happens to be held in.
    void expectPicture(const QImage& expected) {
        EXPECT_EQ(window->CurrentPicture.convertToFormat(QImage::Format_RGB32),
                  expected.convertToFormat(QImage::Format_RGB32));
    }
};

} // namespace

TEST_F(Type8Test, UncompressedSaveWritesPackedRowsAndTheSideFile) {
    // Each row has 8 black then 8 white pixels. At one bit a pixel that makes two bytes a row,
    // 0x00 then 0xFF, so four bytes for the two rows.
    showPicture(halves(16, 2));
    saveAs(QStringLiteral("sig.bin"), 0);
    EXPECT_TRUE(dialogs->messages.isEmpty()) << dialogs->messages.join('\n').toStdString();
    EXPECT_EQ(dialogs->saveFilters, QStringList{QStringLiteral("Binary image file (*.bin)")});
    EXPECT_EQ(contentOf(path(QStringLiteral("sig.bin"))), QByteArray("\x00\xFF\x00\xFF", 4));
    // The side file takes the data file's name with .txt. Its first three lines are the
    // compression index, the width and the height, and mid(0, 3) ignores anything after them.
    EXPECT_EQ(QString::fromLocal8Bit(contentOf(path(QStringLiteral("sig.txt")))).split('\n').mid(0, 3),
              (QStringList{"0", "16", "2"}));
    // The tab control has to be enabled again once the save is done, or the window would stay
    // locked.
    EXPECT_TRUE(window->SulcaraTabControl->isEnabled());

    // Rows are padded to whole bytes: ten pixels take two bytes a row.
    showPicture(halves(10, 3));
    saveAs(QStringLiteral("narrow.bin"), 0);
    // 10 pixels need 2 bytes a row after padding, and 2 bytes times 3 rows gives 6.
    EXPECT_EQ(contentOf(path(QStringLiteral("narrow.bin"))).size(), 2 * 3);
}

TEST_F(Type8Test, FacsimileRoundTripThroughTheSideFileWithAndWithoutInversion) {
    const QImage picture = halves(16, 2);
    showPicture(picture);
    // Index 1 writes facsimile data, and the side file records that.
    saveAs(QStringLiteral("sig.bin"), 1);
    ASSERT_TRUE(dialogs->messages.isEmpty());

    // A different picture is shown first, so a successful open shows up as a change of size and
    // pixels.
    showPicture(makeTestPicture(30, 20));
    page().NISTType8ComboBox->setCurrentIndex(0); // the side file's form wins over the list
    openAs(QStringLiteral("sig.bin"));
    EXPECT_TRUE(dialogs->messages.isEmpty()) << dialogs->messages.join('\n').toStdString();
    expectPicture(picture);
    // After a successful open, the status line, the caption with the path and the image tab in
    // front all reflect the opened data.
    EXPECT_EQ(window->StatusLabel->text(), kFacsimileLine);
    EXPECT_EQ(window->windowTitle(), TSulcaraMainForm::kCaption + " - " + path(QStringLiteral("sig.bin")));
    EXPECT_EQ(window->SulcaraTabControl->currentWidget(), window->TabItemImage);
    EXPECT_TRUE(window->SulcaraTabControl->isEnabled());

    // With input inversion on, the same bytes decode to black and white swapped.
    page().InputInvertType8ImageCheckBox->setChecked(true);
    openAs(QStringLiteral("sig.bin"));
    expectPicture(inverted(picture));

    // Saved inverted, read back inverted: the picture itself.
    page().OutputInvertType8ImageCheckBox->setChecked(true);
    // The shown picture is now the inverted one from the last open, and input inversion is still
    // checked. Inverting on save and again on read returns that picture unchanged.
    saveAs(QStringLiteral("inverted.bin"), 0);
    openAs(QStringLiteral("inverted.bin"));
    expectPicture(inverted(picture));
}

TEST_F(Type8Test, TypedSizeWinsOverTheSideFile) {
    showPicture(halves(16, 2));
    saveAs(QStringLiteral("sig.bin"), 0);
    // The same four bytes read as an 8 x 4 picture.
    page().NISTType8WidthEdit->setText(QStringLiteral("8"));
    // The typed 8 x 4 replaces the side file's 16 x 2. Eight pixels fill one byte a row, so the
    // four bytes give four rows.
    page().NISTType8HeightEdit->setText(QStringLiteral("4"));
    openAs(QStringLiteral("sig.bin"));
    EXPECT_EQ(window->CurrentPicture.size(), QSize(8, 4));
    EXPECT_EQ(window->StatusLabel->text(),
              QStringLiteral("Image info: width = 8, height = 4, compression = Uncompressed"));
}

// Data that cannot be read with what is known: the message says why, the previous picture stays,
// and the information line shows the size and form the open arrived at.
TEST_F(Type8Test, OpenWithoutAUsableSizeKeepsThePreviousPicture) {
    const struct {
        const char* sideFile; // null: none
        QString message;
        QString statusLine;
    } cases[] = {
        {nullptr, kSizeMissing,
         QStringLiteral("Image info: width = 0, height = 0, compression = Uncompressed")},
        {"5\n16\n2\n", QStringLiteral("Error: the side file names an unknown compression 5 (%1)"),
         QStringLiteral(
             "Image info: width = 16, height = 2, compression = ANSI/EIA-538-1988 facsimile compression")},
        {"0\nwide\n2\n", QStringLiteral("Error: line 2 of the side file is not a number (%1)"),
         QStringLiteral("Image info: width = 0, height = 2, compression = Uncompressed")},
    };
    showPicture(makeTestPicture(30, 20));
    const QString titleBefore = window->windowTitle();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statusLine.toStdString());
        dialogs->messages.clear();
        // The side file is removed before each case, so each case sees only its own side file, or
        // none.
        QFile::remove(path(QStringLiteral("data.txt")));
        // Four 0xFF bytes; their content does not matter because every case fails before any
        // decoding.
        writeFile(QStringLiteral("data.bin"), QByteArray(4, '\xFF'));
        if (c.sideFile != nullptr) writeFile(QStringLiteral("data.txt"), QByteArray(c.sideFile));
        openAs(QStringLiteral("data.bin"));
        // Only the side-file messages carry %1, and it is filled with that file's path.
        const QString message =
            c.message.contains("%1") ? c.message.arg(path(QStringLiteral("data.txt"))) : c.message;
        EXPECT_EQ(dialogs->messages, QStringList{message});
        EXPECT_EQ(window->StatusLabel->text(), c.statusLine);
        // A failed open must leave the 30 x 20 picture and the caption as they were.
        EXPECT_EQ(window->CurrentPicture.size(), QSize(30, 20));
        EXPECT_EQ(window->windowTitle(), titleBefore);
        EXPECT_TRUE(window->SulcaraTabControl->isEnabled());
    }
}

TEST_F(Type8Test, CancelledDialogsAndAnEmptyPictureLeaveTheWindowUsable) {
    // Nothing is queued, so the dialog returns no path, which is treated as a cancel.
    page().NISTType8OpenButton->click(); // no answer: cancelled
    EXPECT_TRUE(window->SulcaraTabControl->isEnabled());
    EXPECT_EQ(dialogs->openFilters, QStringList{QStringLiteral("Binary image file (*.bin);;All Files (*)")});
    page().NISTType8SaveButton->click();
    EXPECT_TRUE(window->SulcaraTabControl->isEnabled());

    // This test has shown no picture, so the size is zero and the save stops with the size message
    // before either file is created.
    saveAs(QStringLiteral("nothing.bin"), 0); // no picture yet
    EXPECT_EQ(dialogs->messages, QStringList{kSizeMissing});
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("nothing.bin"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("nothing.txt"))));
    EXPECT_TRUE(window->SulcaraTabControl->isEnabled());
}

// Without the native dialogs the program's own picker is used, and its choice still goes to the
// Type-8 conversions rather than to an ordinary open or save.
TEST_F(Type8Test, InAppPickerRouteReachesTheType8Conversions) {
    showPicture(halves(16, 2));
    // With native dialogs off, both buttons open the program's own picker, and its result is
    // picked up later.
    window->NativeFileOpenDialogCheckBox->setChecked(false);
    // The lambda fills in what the picker holds after a choice, a path and the finished flag, then
    // calls the timer handler directly rather than waiting for the timer to read those fields.
    auto choose = [&](const QString& name) {
        TFileOpenForm* picker = window->FileOpenForm;
        EXPECT_TRUE(picker->isVisible());
        EXPECT_EQ(picker->filters_string, QStringLiteral("*.bin"));
        picker->open_dialog_file_name_string = path(name);
        picker->open_dialog_has_finished = 1;
        window->WSQOpenSaveDialogTimerTimer();
    };
    // Compression index 1 is chosen so the side file must begin with "1\n".
    page().NISTType8ComboBox->setCurrentIndex(1);
    page().NISTType8SaveButton->click();
    // The picker is set to save mode before any choice is made.
    EXPECT_EQ(window->FileOpenForm->open_directory_or_open_or_save_file, int(kPickSaveFile));
    choose(QStringLiteral("picked.bin"));
    EXPECT_EQ(contentOf(path(QStringLiteral("picked.txt"))).left(2), QByteArray("1\n"));

    showPicture(makeTestPicture(30, 20));
    page().NISTType8OpenButton->click();
    EXPECT_EQ(window->FileOpenForm->open_directory_or_open_or_save_file, int(kPickOpenFile));
    choose(QStringLiteral("picked.bin"));
    // The opened picture must match the halves saved through the picker.
    expectPicture(halves(16, 2));
    EXPECT_TRUE(window->SulcaraTabControl->isEnabled());
    // Once the choice has been handled, the Type-8 flag is cleared.
    EXPECT_FALSE(window->PickerForType8);
}

TEST_F(Type8Test, SizeFieldsTakeDigitsAndEditingKeys) {
    window->MenuNISTType8DataConverterClick();
    for (QLineEdit* field : {page().NISTType8WidthEdit, page().NISTType8HeightEdit}) {
        SCOPED_TRACE(field->objectName().toStdString());
        field->setFocus();
        field->setText(QStringLiteral("1"));
        // The cursor goes to the end without selecting, so the typed keys append to "1".
        field->end(false);
        // Only 2 and 5 of "2a -5" are accepted, which gives "125".
        QTest::keyClicks(field, QStringLiteral("2a -5"));
        EXPECT_EQ(field->text(), QStringLiteral("125"));
        // Backspace removes the 5, then Home followed by Delete removes the 1, which leaves "2".
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClick(field, Qt::Key_Home);
        QTest::keyClick(field, Qt::Key_Delete);
        EXPECT_EQ(field->text(), QStringLiteral("2"));
        field->selectAll();
        field->insert(QStringLiteral("x9")); // as a paste does: nothing but digits gets in
        // Although the whole text was selected, the rejected insert leaves the selection's text as
        // it was.
        EXPECT_EQ(field->text(), QStringLiteral("2"));
    }
}
