// Opening pictures: every format with its information line, the common end of an open, the
// failures, the Open command with its dialog, dropped files and previous / next.
#include "window_fixture.h"

#include "fault_injection.h"
#include "image_view.h"
#include "info_line_label.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolTip>

#include <tiffio.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Expected information line for pictures without resolution or comment, e.g. sizeLine(61, 47)
// gives "Image info: width = 61, height = 47".
QString sizeLine(int width, int height) {
    return QStringLiteral("Image info: width = %1, height = %2").arg(width).arg(height);
}

} // namespace

using OpenTest = WindowTest;

// Every raster format opens into the current picture, fitted on the "Image" tab, with the size line.
TEST_F(OpenTest, EachRasterFormatOpensWithItsSizeLine) {
    const struct {
        const char* name;
        QSize size;
    } files[] = {{"picture.bmp", {61, 47}},  {"picture.icns", {32, 32}}, {"picture.jpg", {61, 47}},
                 {"picture.jpeg", {61, 47}}, {"picture.jp2", {61, 47}},  {"picture.jpc", {61, 47}},
                 {"picture.gif", {61, 47}},  {"picture.png", {61, 47}},  {"picture.tif", {61, 47}},
                 {"picture.tga", {61, 47}}};
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        // The tab goes back to Menu each round, so the check that an open moves to the Image tab
        // holds for every format, not only the first.
        window->SulcaraTabControl->setCurrentWidget(window->TabItemMenu);
        const QString written =
            writePicture(QLatin1String(file.name), makeTestPicture(file.size.width(), file.size.height()));
        window->OnOpenFile(written);
        EXPECT_TRUE(dialogs->messages.isEmpty()) << dialogs->messages.join('\n').toStdString();
        EXPECT_EQ(window->CurrentPicture.size(), file.size);
        EXPECT_EQ(window->OutputImageViewer->picture().size(), file.size);
        EXPECT_EQ(window->StatusLabel->text(), sizeLine(file.size.width(), file.size.height()));
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Veltrano Sulcara - ") + written);
        EXPECT_EQ(window->SulcaraTabControl->currentWidget(), window->TabItemImage);
        EXPECT_TRUE(window->SulcaraTabControl->isEnabled());
        EXPECT_TRUE(window->SaveButton->isEnabled());
        EXPECT_TRUE(window->MenuSaveImage->isEnabled());
        EXPECT_EQ(window->DownloadURLEdit->text(), written);
        // The cursor sits after the last character of the path in the address field.
        EXPECT_EQ(window->DownloadURLEdit->cursorPosition(), written.size());
        EXPECT_TRUE(window->OutputImageViewer->isFitted());
    }
}

TEST_F(OpenTest, WsqOpensWithSizeResolutionAndComment) {
    // Prints copied from other systems often carry an upper-case extension.
    const QString written = writeFile(QStringLiteral("scan.WSQ"), makeWsqFile(500, 400, 500, "abc"));
    // The WSQ file is built as 500 by 400 at 500 dpi with the comment "abc", all four of which
    // must reach the information line.
    window->OnOpenFile(written);
    EXPECT_TRUE(dialogs->messages.isEmpty()) << dialogs->messages.join('\n').toStdString();
    EXPECT_EQ(window->StatusLabel->text(),
              QStringLiteral("Image info: width = 500, height = 400, dpi = 500, Comments: abc"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Veltrano Sulcara - ") + written);
    EXPECT_EQ(window->CurrentPicture.size(), QSize(500, 400));
    EXPECT_EQ(window->pictureWork.width, 500);
    EXPECT_EQ(window->pictureWork.height, 400);
    EXPECT_EQ(window->pictureWork.ppi, 500);
    // The picture is the decoded grey raster, opaque.
    const QRgb pixel = window->CurrentPicture.pixel(10, 10);
    // The decoded bytes are stored row by row, so pixel (10, 10) of a 500-wide picture is byte 10
    // * 500 + 10 = 5010.
    EXPECT_EQ(qRed(pixel), window->pictureWork.output_data_stream.get()[10 * 500 + 10]);
    EXPECT_EQ(qRed(pixel), qBlue(pixel));
    EXPECT_EQ(qAlpha(pixel), 255);
}

// A long or multi-line comment shows as one line cut at the window's edge, the whole of it in the
// tooltip; neither the window nor the bar grows.
TEST_F(OpenTest, LongAndMultiLineCommentsShowOnOneElidedLine) {
    openTestPicture(30, 20);
    // Pending layout events are handled first so the size and bar height measured are the settled
    // ones.
    QCoreApplication::processEvents();
    const QSize sizeBefore = window->size();
    const int barHeight = window->BottomStatusBar->height();
    auto* line = qobject_cast<InfoLineLabel*>(window->StatusLabel);
    ASSERT_NE(line, nullptr);
    // One comment is long enough to be cut, and the other mixes LF and CR LF line ends.
    const QByteArray comments[] = {QByteArray(600, 'c'),
                                   QByteArray("scanned at desk 4\nleft thumb\r\nsecond try")};
    for (const QByteArray& comment : comments) {
        window->OnOpenFile(
            writeFile(QStringLiteral("long.wsq"), makeWsqFile(64, 64, 500, comment.constData())));
        QCoreApplication::processEvents();
        // The label's text keeps the whole comment; only its shown text is cut and put on one
        // line.
        EXPECT_TRUE(window->StatusLabel->text().endsWith(QString::fromLatin1(comment)));
        EXPECT_EQ(window->size(), sizeBefore);
        EXPECT_EQ(window->BottomStatusBar->height(), barHeight);
        EXPECT_FALSE(line->shownText().contains(QLatin1Char('\n')));
    }
    // The last comment opened is the multi-line one, and both kinds of line end show as " | ".
    EXPECT_TRUE(line->shownText().endsWith(QStringLiteral("desk 4 | left thumb | second try")));

    // The 600-character comment is opened again so the label is cut once more before its tooltip
    // is asked for.
    window->OnOpenFile(
        writeFile(QStringLiteral("long.wsq"), makeWsqFile(64, 64, 500, comments[0].constData())));
    ASSERT_TRUE(line->isElided());
    // A tooltip help event is sent straight to the label, as a hover would send it, and the
    // tooltip must carry the full text.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), line->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(line, &help);
    EXPECT_EQ(QToolTip::text(), window->StatusLabel->text());
}

TEST_F(OpenTest, CommentOfAnEarlierFileIsNotShownForTheNext) {
    window->OnOpenFile(writeFile(QStringLiteral("first.wsq"), makeWsqFile(64, 64, 500, "first comment")));
    ASSERT_TRUE(window->StatusLabel->text().endsWith(QStringLiteral("first comment")));
    // The second file has no comment and a different dpi, so the line must be rebuilt from this
    // file alone.
    window->OnOpenFile(writeFile(QStringLiteral("second.wsq"), makeWsqFile(64, 64, 300, nullptr)));
    EXPECT_TRUE(window->StatusLabel->text().startsWith(
        QStringLiteral("Image info: width = 64, height = 64, dpi = 300, Comments: ")));
    EXPECT_FALSE(window->StatusLabel->text().contains(QStringLiteral("first comment")));
}

// Files whose bytes cannot be decoded: the error is shown, and the window is given back as it was
// before the attempt: picture, title, information line and zoom.
TEST_F(OpenTest, UndecodableFilesKeepThePreviousPicture) {
    const QByteArray wsq = makeWsqFile(64, 48, 500, "x");
    const struct {
        const char* name;
        QByteArray bytes;
    } files[] = {{"broken.wsq", QByteArray("\xFF\xA0 not a WSQ file at all", 24)},
                 {"truncated.wsq", wsq.left(wsq.size() / 2)},
                 {"broken.jp2", QByteArray("not a JPEG 2000 file")},
                 {"broken.jpc", QByteArray("\xFF\x4F\xFF\x51 cut short", 14)},
                 {"broken.png", QByteArray("\x89PNG but nothing else", 21)},
                 {"noextension", QByteArray("plain text, no picture")}};
    openTestPicture(30, 20);
    // Zooming in first means the check below proves the scale is put back as it was, not just
    // reset to fit.
    window->ZoomInSpeedButtonClick();
    const QString titleBefore = window->windowTitle();
    const QString statusBefore = window->StatusLabel->text();
    const double scaleBefore = window->OutputImageViewer->bitmapScale();
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        // Messages are cleared each round so every file must give exactly its own one message.
        dialogs->messages.clear();
        const QString written = writeFile(QLatin1String(file.name), file.bytes);
        window->OnOpenFile(written);
        // Bytes that can't be decoded give the decode message, unlike an empty or unreadable file,
        // which gives the read message.
        EXPECT_EQ(dialogs->messages, QStringList{QStringLiteral("Error: unable to open image.")});
        EXPECT_EQ(window->CurrentPicture.size(), QSize(30, 20));
        EXPECT_EQ(window->windowTitle(), titleBefore);
        EXPECT_EQ(window->StatusLabel->text(), statusBefore);
        EXPECT_DOUBLE_EQ(window->OutputImageViewer->bitmapScale(), scaleBefore);
        EXPECT_TRUE(window->SulcaraTabControl->isEnabled());
    }
}

TEST_F(OpenTest, FailedFirstOpenLeavesNothingToSave) {
    // When the very first open fails there is no picture, so saving stays disabled.
    window->OnOpenFile(writeFile(QStringLiteral("broken.png"), QByteArray("not a picture")));
    EXPECT_EQ(dialogs->messages, QStringList{QStringLiteral("Error: unable to open image.")});
    EXPECT_FALSE(window->SaveButton->isEnabled());
    EXPECT_FALSE(window->MenuSaveImage->isEnabled());
}

TEST_F(OpenTest, EmptyFileIsReportedAndChangesNothingElse) {
    openTestPicture(30, 20);
    const QString titleBefore = window->windowTitle();
    const QString statusBefore = window->StatusLabel->text();
    // The tab control is disabled beforehand to show that this early failure still enables it
    // again.
    window->SulcaraTabControl->setEnabled(false);
    window->OnOpenFile(writeFile(QStringLiteral("empty.png"), QByteArray()));
    EXPECT_EQ(dialogs->messages, QStringList{QStringLiteral("Error: unable to read image file.")});
    EXPECT_EQ(window->CurrentPicture.size(), QSize(30, 20));
    EXPECT_EQ(window->windowTitle(), titleBefore);
    EXPECT_EQ(window->StatusLabel->text(), statusBefore);
    EXPECT_TRUE(window->OutputImageViewer->isFitted()); // no jump to 1:1
    EXPECT_TRUE(window->SulcaraTabControl->isEnabled());
    // Even after the failed read, the recorded stream length matches the size of the input buffer.
    EXPECT_EQ(window->pictureWork.input_stream_length, window->pictureWork.input_data_stream.size());
}

// A name from the command line or the desktop that leads nowhere is told, as an unreadable file is.
TEST_F(OpenTest, MissingFileIsToldAndChangesNothing) {
    const QString titleBefore = window->windowTitle();
    const QString missing = path(QStringLiteral("no-such-file.png"));
    window->OnOpenFile(missing);
    // The message puts the read error, the path and the system's reason on three lines.
    EXPECT_EQ(dialogs->messages, QStringList{QStringLiteral("Error: unable to read image file.\n") + missing +
                                             QStringLiteral("\nNo such file or directory")});
    EXPECT_EQ(window->windowTitle(), titleBefore);
    // With no picture opened, the window stays on the Menu tab.
    EXPECT_EQ(window->SulcaraTabControl->currentWidget(), window->TabItemMenu);
}

// Several files from the command line or a later launch open in turn; one that is missing is told
// and the others still open.
TEST_F(OpenTest, HandedOverSourcesOpenInTurn) {
    const QString first = writePicture(QStringLiteral("first.png"), makeTestPicture(20, 10));
    const QString last = writePicture(QStringLiteral("last.png"), makeTestPicture(30, 20));
    // The missing middle name gives one message, and the last file, opened after it, sets the
    // title and the picture.
    window->OpenHandedOverSources({first, path(QStringLiteral("gone.png")), last});
    EXPECT_EQ(dialogs->messages.size(), 1);
    EXPECT_EQ(window->windowTitle(), TSulcaraMainForm::kCaption + QStringLiteral(" - ") + last);
    EXPECT_EQ(window->CurrentPicture.size(), QSize(30, 20));
}

// A file that the memory cannot hold is the one case the open names its buffer for.
TEST_F(OpenTest, SourceLargerThanTheFreeMemoryShowsTheBufferMessage) {
    // Under the address sanitizer the test is skipped, as the comment below explains.
    if (sulcara::testing::kSanitizedBuild) GTEST_SKIP() << "the address sanitizer maps memory of its own";
    const QString big = writeFile(QStringLiteral("big.wsq"), QByteArray());
    // 512 << 20 is 512 MiB, set by resize without writing data.
    ASSERT_TRUE(QFile::resize(big, qint64(512) << 20)); // sparse: no disk taken
    openTestPicture(30, 20);
    const QString titleBefore = window->windowTitle();
    {
        // The 128 MiB address-space limit lasts only for this block, so it is lifted again before
        // the checks below run.
        sulcara::testing::AddressSpaceLimit limit(qint64(128) << 20);
        window->OnOpenFile(big);
    }
    EXPECT_EQ(dialogs->messages, QStringList{QStringLiteral("Error: malloc for input_data_stream failed")});
    EXPECT_EQ(window->CurrentPicture.size(), QSize(30, 20));
    EXPECT_TRUE(window->SulcaraTabControl->isEnabled());
}

// Folders, devices and pipes are refused before a byte is read: /dev/zero would otherwise fill
// the memory and a pipe with no writer would hang the window.
TEST_F(OpenTest, WhatIsNotAFileIsRefusedAndTheWindowRestored) {
    const QString fifo = path(QStringLiteral("pipe.wsq"));
    // A named pipe with no writer is made with read and write for the owner only.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        QString name;
        const char* reason;
    } cases[] = {{folder.path(), "it is a folder, not a file"},
                 {QStringLiteral("/dev/zero"), "it is a device, not a file"},
                 {fifo, "it is a pipe, not a file"}};
    openTestPicture(30, 20);
    const QString titleBefore = window->windowTitle();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        dialogs->messages.clear();
        window->OnOpenFile(c.name);
        ASSERT_EQ(dialogs->messages.size(), 1);
        EXPECT_EQ(dialogs->messages[0], QStringLiteral("Error: unable to read image file.\n") + c.name +
                                            QLatin1Char('\n') + QLatin1String(c.reason));
        EXPECT_EQ(window->windowTitle(), titleBefore);
        EXPECT_TRUE(window->SulcaraTabControl->isEnabled());
    }
}

TEST_F(OpenTest, UnreadableFileIsReportedAndTheWindowRestored) {
    QString written = writePicture(QStringLiteral("locked.png"), makeTestPicture(8, 8));
    // All permissions are taken away, which is enough unless the test runs with the right to read
    // every file.
    QFile::setPermissions(written, QFileDevice::Permissions());
    // Someone who may read every file still cannot read a process's memory from its start.
    if (QFile(written).open(QIODevice::ReadOnly)) written = QStringLiteral("/proc/self/mem");
    // Where the fallback path is absent too, there is nothing to test and the test is skipped.
    if (!QFile::exists(written)) GTEST_SKIP() << "no file here that exists but cannot be read";
    openTestPicture(30, 20);
    const QString titleBefore = window->windowTitle();
    const QString statusBefore = window->StatusLabel->text();
    window->OnOpenFile(written);
    ASSERT_EQ(dialogs->messages.size(), 1);
    EXPECT_TRUE(
        dialogs->messages[0].startsWith(QStringLiteral("Error: unable to read image file.\n") + written));
    EXPECT_EQ(window->windowTitle(), titleBefore);
    EXPECT_EQ(window->StatusLabel->text(), statusBefore);
    EXPECT_TRUE(window->SulcaraTabControl->isEnabled());
}

TEST_F(OpenTest, OpenCommandOffersEveryTypeAndOpensTheChoice) {
    const QString written = writePicture(QStringLiteral("chosen.png"), makeTestPicture(40, 30));
    // The scripted dialog will answer the next Open with this path and records the filter it was
    // given.
    dialogs->openAnswers << written;
    window->MenuOpenImage->trigger();
    ASSERT_EQ(dialogs->openFilters.size(), 1);
    const QStringList entries = dialogs->openFilters[0].split(QStringLiteral(";;"));
    // The filter holds 12 entries joined by ";;", the first listing every extension at once and
    // the rest one type each.
    ASSERT_EQ(entries.size(), 12);
    EXPECT_EQ(
        entries[0],
        QStringLiteral("All Bitmap Files (*.wsq *.bmp *.icns *.jpg *.jpeg *.jfif *.jp2 *.jpf *.jpc *.j2k "
                       "*.j2c *.gif *.png *.tif *.tiff *.tga)"));
    EXPECT_EQ(entries[1], QStringLiteral("WSQ image file (*.wsq)"));
    EXPECT_EQ(entries[5], QStringLiteral("JPEG image file (*.jpeg)"));
    EXPECT_EQ(window->CurrentPicture.size(), QSize(40, 30));
    EXPECT_TRUE(window->SulcaraTabControl->isEnabled());
}

TEST_F(OpenTest, CancelledOrVanishedChoiceLeavesTheWindowUsable) {
    // No answer is queued, so the scripted dialog cancels.
    window->OpenButton->click(); // the scripted dialog cancels
    EXPECT_TRUE(window->SulcaraTabControl->isEnabled());
    // This path is never written, so the chosen file does not exist when the open tries to read
    // it.
    dialogs->openAnswers << path(QStringLiteral("deleted-meanwhile.png"));
    window->OpenButton->click();
    EXPECT_TRUE(window->SulcaraTabControl->isEnabled());
    EXPECT_TRUE(window->CurrentPicture.isNull());
    EXPECT_FALSE(window->SaveButton->isEnabled());
}

TEST_F(OpenTest, DropOpensTheFirstFileFromTheFileSource) {
    const QString first = writePicture(QStringLiteral("one.png"), makeTestPicture(11, 7));
    const QString second = writePicture(QStringLiteral("two.png"), makeTestPicture(13, 9));
    // The URL source is chosen first so the check below proves that a drop switches back to the
    // file source.
    window->OpenURLRadioButton->setChecked(true);
    // Only the first dropped file is opened; the third, which doesn't exist, is never read, so no
    // message is expected.
    window->DropFiles({first, second, path(QStringLiteral("three.png"))});
    EXPECT_TRUE(window->OpenFileRadioButton->isChecked());
    EXPECT_EQ(window->CurrentPicture.size(), QSize(11, 7));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Veltrano Sulcara - ") + first);
}

TEST_F(OpenTest, PreviousAndNextStepThroughTheFolderAndWrapAround) {
    const QString a = writeFile(QStringLiteral("a.wsq"), makeWsqFile(64, 64, 500, "a"));
    const QString b = writePicture(QStringLiteral("b.png"), makeTestPicture(17, 17));
    const QString c = writePicture(QStringLiteral("C.jpg"), makeTestPicture(18, 18));
    // The text file is left out of the folder list, which holds only picture types.
    writeFile(QStringLiteral("notes.txt"), "not a picture");
    window->OnOpenFile(a);
    // The order a, b, C shows the names are not sorted by plain character code, which would put
    // "C.jpg" first.
    EXPECT_EQ(window->DirectoryFiles, (QStringList{a, b, c}));
    const struct {
        void (TSulcaraMainForm::*press)();
        QString expected;
    } steps[] = {{&TSulcaraMainForm::NextImageSpeedButtonClick, b},
                 {&TSulcaraMainForm::NextImageSpeedButtonClick, c},
                 {&TSulcaraMainForm::NextImageSpeedButtonClick, a},
                 {&TSulcaraMainForm::PreviousImageSpeedButtonClick, c}};
    for (const auto& step : steps) {
        (window.get()->*step.press)();
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Veltrano Sulcara - ") + step.expected);
    }
    // An open of another file of the same folder keeps the position reached.
    window->OnOpenFile(b);
    // The position is still at C, so Next wraps to a, not on from b.
    window->NextImageSpeedButtonClick();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Veltrano Sulcara - ") + a);
}

// The other names of the types open by the same rows and are stepped through like the rest; a
// file of several pages shows its first and the information line says how many there are.
TEST_F(OpenTest, OtherNamesOfTheTypesAndFilesOfSeveralPages) {
    // Each extension is another name for a type already covered: .tiff for .tif, .j2k for .jp2 and
    // .jfif for .jpg.
    const QString a = writePicture(QStringLiteral("a.tif"), makeTestPicture(20, 10));
    const QString b = writePicture(QStringLiteral("b.tiff"), makeTestPicture(21, 10));
    const QString c = writePicture(QStringLiteral("c.j2k"), makeTestPicture(22, 10));
    const QString d = writePicture(QStringLiteral("d.jfif"), makeTestPicture(23, 10));
    const QString pages = path(QStringLiteral("e.tif"));
    TIFF* tiff = TIFFOpen(qPrintable(pages), "w");
    ASSERT_NE(tiff, nullptr);
    // Three 30 by 4 grey pages are written, each one ended by TIFFWriteDirectory.
    for (int page = 0; page < 3; ++page) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 30);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 4);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        unsigned char row[30];
        // Page n is filled with 40 + n * 80, so 40, 120 and 200 for the three pages.
        std::fill(std::begin(row), std::end(row), static_cast<unsigned char>(40 + page * 80));
        for (uint32_t y = 0; y < 4; ++y)
            ASSERT_EQ(TIFFWriteScanline(tiff, row, y, 0), 1);
        ASSERT_TRUE(TIFFWriteDirectory(tiff));
    }
    TIFFClose(tiff);

    window->OnOpenFile(a);
    // Opening the first file lists all five in name order, the several-page file last.
    EXPECT_EQ(window->DirectoryFiles, (QStringList{a, b, c, d, pages}));
    for (const auto& [file, width] : {std::pair{b, 21}, {c, 22}, {d, 23}}) {
        window->NextImageSpeedButtonClick();
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Veltrano Sulcara - ") + file);
        EXPECT_EQ(window->StatusLabel->text(), sizeLine(width, 10));
    }
    // The fifth step reaches the several-page file, and a first pixel of 40 shows its first page
    // is the one displayed.
    window->NextImageSpeedButtonClick();
    EXPECT_TRUE(dialogs->messages.isEmpty()) << dialogs->messages.join('\n').toStdString();
    EXPECT_EQ(window->StatusLabel->text(), sizeLine(30, 4) + QStringLiteral(", page 1 of 3"));
    EXPECT_EQ(window->CurrentPicture.pixel(0, 0), qRgb(40, 40, 40));
}
