// Copy and paste through the clipboard, and files dropped on the window.
#include "window_fixture.h"

#include "image_view.h"
#include "resolution.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>

using ClipboardAndDropTest = WindowTest;

// Copying, then opening a 20x10 picture and pasting, shows that Paste brings back the copied 50x40
// picture rather than the picture open at the time.
TEST_F(ClipboardAndDropTest, CopiedPictureComesBackFittedByPaste) {
    openTestPicture(50, 40);
    window->CopyButton->click();
    // The title is taken after the first open and before the second, so the inequality below shows
    // that Paste does not put the first title back.
    const QString titleAfterOpen = window->windowTitle();
    window->OnOpenFile(writePicture(QStringLiteral("other.png"), makeTestPicture(20, 10)));
    window->PasteButton->click();
    EXPECT_EQ(window->CurrentPicture.size(), QSize(50, 40));
    // A fresh makeTestPicture of the same size serves as the reference, so one pixel comparison
    // checks the pasted content.
    EXPECT_EQ(window->CurrentPicture.pixel(7, 3), makeTestPicture(50, 40).pixel(7, 3));
    EXPECT_EQ(window->StatusLabel->text(), QStringLiteral("Image info: width = 50, height = 40"));
    EXPECT_TRUE(window->OutputImageViewer->isFitted());
    EXPECT_NE(window->windowTitle(), titleAfterOpen); // the title still names the file opened last
}

// Other programs get the print's resolution but not the mark the program keeps on its pictures.
TEST_F(ClipboardAndDropTest, CopiedPrintKeepsItsResolutionWithoutPrivateTexts) {
    window->OnOpenFile(writeFile(QStringLiteral("print.wsq"), makeWsqFile(64, 48, 1000, "scanned")));
    ASSERT_FALSE(window->CurrentPicture.isNull());
    window->CopyButton->click();
    const QImage copied = QGuiApplication::clipboard()->image();
    ASSERT_EQ(copied.size(), QSize(64, 48));
    EXPECT_EQ(copied, window->CurrentPicture.convertToFormat(copied.format()));
    // 1000 / 0.0254 = 39370.08, which rounds to 39370 dots per metre.
    EXPECT_EQ(copied.dotsPerMeterX(), 39370); // 1000 ppi
    // Only the copy loses the program's text keys; the last check shows the window's picture still
    // carries its recorded resolution.
    for (const QString& key : copied.textKeys())
        EXPECT_FALSE(key.contains(QStringLiteral("sulcara"))) << key.toStdString();
    EXPECT_TRUE(sulcara::recordedResolution(window->CurrentPicture).has_value()); // the window's own is kept
}

// With no picture, Copy is disabled and cannot empty what the user has on the clipboard.
TEST_F(ClipboardAndDropTest, CopyWithoutAPictureLeavesTheClipboardAlone) {
    QGuiApplication::clipboard()->setText(QStringLiteral("the user's text"));
    EXPECT_FALSE(window->CopyButton->isEnabled());
    EXPECT_FALSE(window->MenuCopy->isEnabled());
    // The handler is called directly, past the disabled button and menu entry, so the handler
    // itself must leave the clipboard untouched.
    window->CopyButtonClick();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("the user's text"));
    openTestPicture(30, 20);
    EXPECT_TRUE(window->CopyButton->isEnabled());
    EXPECT_TRUE(window->MenuCopy->isEnabled());
}

// With nothing opened from a file, Save stays disabled and the title carries no file name.
TEST_F(ClipboardAndDropTest, PastingBeforeAnyOpenShowsThePictureButCannotSave) {
    QGuiApplication::clipboard()->setImage(makeTestPicture(30, 30));
    window->MenuPaste->trigger();
    EXPECT_EQ(window->CurrentPicture.size(), QSize(30, 30));
    EXPECT_FALSE(window->SaveButton->isEnabled());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Veltrano Sulcara"));
}

// Text on the clipboard is not a picture: it goes to the status line, and the 50x40 picture stays
// unchanged.
TEST_F(ClipboardAndDropTest, PastedTextGoesToTheInformationLineOnly) {
    openTestPicture(50, 40);
    QGuiApplication::clipboard()->setText(QStringLiteral("just some words"));
    window->PasteButton->click();
    EXPECT_EQ(window->StatusLabel->text(), QStringLiteral("just some words"));
    EXPECT_EQ(window->CurrentPicture.size(), QSize(50, 40));
}

TEST_F(ClipboardAndDropTest, EditMenuOffersPasteOnlyWithSomethingToPaste) {
    // Clearing first means the disabled state comes from an empty clipboard, whatever an earlier
    // test left there.
    QGuiApplication::clipboard()->clear();
    window->MenuEditClick();
    EXPECT_FALSE(window->MenuPaste->isEnabled());
    QGuiApplication::clipboard()->setText(QStringLiteral("text"));
    window->MenuEditClick();
    EXPECT_TRUE(window->MenuPaste->isEnabled());
}

// The shortcut of Paste follows the clipboard without the Edit menu being opened again.
TEST_F(ClipboardAndDropTest, PasteShortcutWorksOnceTheClipboardFills) {
    // The window is shown so that the Paste shortcut sent below can fire; Qt does not trigger the
    // shortcuts of a hidden window.
    window->show();
    QGuiApplication::clipboard()->clear();
    window->MenuEditClick();
    ASSERT_FALSE(window->MenuPaste->isEnabled());
    QGuiApplication::clipboard()->setImage(makeTestPicture(26, 14));
    // Qt's QTRY_ macros only return on failure, unseen by the test framework: wait, then check.
    EXPECT_TRUE(QTest::qWaitFor([this] { return window->MenuPaste->isEnabled(); }));
    // The platform's standard Paste keys are used, so the test does not depend on one key
    // combination.
    QTest::keySequence(window.get(), QKeySequence(QKeySequence::Paste));
    EXPECT_EQ(window->CurrentPicture.size(), QSize(26, 14));
}

TEST_F(ClipboardAndDropTest, FileDroppedOnTheViewerIsOpened) {
    const QString dropped = writePicture(QStringLiteral("dropped.png"), makeTestPicture(21, 12));
    QWidget* target = window->OutputImageViewer->viewport();
    QMimeData content;
    // Two addresses are dropped, but second.png is never written; only the first file is expected
    // to open.
    content.setUrls({QUrl::fromLocalFile(dropped), QUrl::fromLocalFile(path(QStringLiteral("second.png")))});
    // The drag enter must be accepted before Qt delivers a drop to the widget.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &content, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &content, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The test waits, because the picture may be opened after the drop event has returned.
    EXPECT_TRUE(QTest::qWaitFor([this] { return window->CurrentPicture.size() == QSize(21, 12); }));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Veltrano Sulcara - ") + dropped);
}
