// Copy and paste of the picture, files dropped on the window, and stepping to the previous or
// next picture of the folder of the last opened file.
#include "sulcara_main_form.h"

#include "image_view.h"
#include "picture_io.h"
#include "resolution.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>

// Without a picture there is nothing to copy: the user's clipboard is left alone.
void TSulcaraMainForm::CopyButtonClick() {
    if (CurrentPicture.isNull()) return;
    // The clipboard receives the picture returned by sulcara::withoutPrivateTexts, not
    // CurrentPicture itself.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setImage(sulcara::withoutPrivateTexts(CurrentPicture));
}

// The toolbar button and the menu command are kept in step.
void TSulcaraMainForm::setCopyCommandsEnabled(bool enabled) {
    CopyButton->setEnabled(enabled);
    MenuCopy->setEnabled(enabled);
}

void TSulcaraMainForm::PasteButtonClick() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* content = clipboard != nullptr ? clipboard->mimeData() : nullptr;
    if (content == nullptr) return;
    // An image takes precedence over text on the clipboard.
    if (content->hasImage()) {
        const QImage pasted = clipboard->image();
        if (pasted.isNull()) return;
        OutputImageViewer->setPicture(pasted.convertToFormat(QImage::Format_ARGB32));
        ImageFitView();
        // CurrentPicture is read back from the viewer so both hold the same picture. The path is
        // cleared because the pasted picture came from no file.
        CurrentPicture = OutputImageViewer->picture();
        CurrentPicturePath.clear();
        StatusLabel->setText(sulcara::sizeInfoLine(CurrentPicture.width(), CurrentPicture.height()));
        setCopyCommandsEnabled(true);
    } else if (content->hasText()) {
        // Pasted text is only shown in the status line; the picture stays as it was.
        StatusLabel->setText(content->text());
    }
}

void TSulcaraMainForm::MenuEditClick() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) return;
    const QMimeData* content = clipboard->mimeData();
    // An empty clipboard disables Paste. Content that is neither image nor text leaves Paste as it
    // was.
    if (content == nullptr || content->formats().isEmpty())
        MenuPaste->setEnabled(false);
    else if (content->hasImage() || content->hasText())
        MenuPaste->setEnabled(true);
}

void TSulcaraMainForm::DropFiles(const QStringList& fileNames) {
    if (fileNames.isEmpty()) return;
    OpenFileRadioButton->setChecked(true);
    // Only the first dropped file is opened.
    OpenImageFromFile(fileNames.constFirst(), sulcara::kOpenOrdinary);
}

void TSulcaraMainForm::CollectAllSupportedFilesInCurrentDirectory(const QString& path) {
    // The folder keeps its trailing slash, so "/a/b/c.png" gives "/a/b/". A path without a slash
    // gives an empty folder, which is listed as the working folder.
    CurrentDirectory = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
    // A folder already scanned is not listed again, and DirectoryFileIndex is then left unchanged.
    if (CurrentDirectory == ScannedDirectory) return;
    ScannedDirectory = CurrentDirectory;
    DirectoryFiles.clear();
    const QDir directory(CurrentDirectory.isEmpty() ? QStringLiteral(".") : CurrentDirectory);
    for (const QString& mask : std::as_const(FileMasks)) {
        for (const QString& name : directory.entryList({mask}, QDir::Files))
            DirectoryFiles << CurrentDirectory + name;
    }
    // One case-insensitive sort runs after all masks are collected; a file matching more than one
    // mask is listed once per mask.
    DirectoryFiles.sort(Qt::CaseInsensitive);
    const qsizetype found = DirectoryFiles.indexOf(path);
    // If the path is not in the listing, the previous index stays.
    if (found >= 0) DirectoryFileIndex = static_cast<int>(found);
}

void TSulcaraMainForm::PreviousImageSpeedButtonClick() {
    if (DirectoryFiles.isEmpty()) return;
    --DirectoryFileIndex;
    // Stepping back from the first file wraps to the last. The second check also pulls an index
    // left past the end of a shorter list back to 0.
    if (DirectoryFileIndex < 0) DirectoryFileIndex = static_cast<int>(DirectoryFiles.size()) - 1;
    if (DirectoryFileIndex >= DirectoryFiles.size()) DirectoryFileIndex = 0;
    OpenFileRadioButton->setChecked(true);
    OpenImageFromFile(DirectoryFiles.at(DirectoryFileIndex), sulcara::kOpenOrdinary);
}

void TSulcaraMainForm::NextImageSpeedButtonClick() {
    if (DirectoryFiles.isEmpty()) return;
    ++DirectoryFileIndex;
    // Stepping forward from the last file wraps to the first.
    if (DirectoryFileIndex < 0) DirectoryFileIndex = static_cast<int>(DirectoryFiles.size()) - 1;
    if (DirectoryFileIndex >= DirectoryFiles.size()) DirectoryFileIndex = 0;
    OpenFileRadioButton->setChecked(true);
    OpenImageFromFile(DirectoryFiles.at(DirectoryFileIndex), sulcara::kOpenOrdinary);
}
