// Opening a file or an address into the current picture: read the whole source, decode it by the
// name's extension, describe it in the information line and show it fitted on the "Image" tab.
#include "sulcara_main_form.h"

#include "dialog_filter.h"
#include "file_open_dialog/file_open_form.h"
#include "file_types.h"
#include "image_view.h"
#include "jpeg2000.h"
#include "picture_io.h"
#include "wait_cursor.h"
#include "wsq.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>

#include <cstdlib>

namespace {

const QString kPleaseWaitOpening = QStringLiteral("Please wait... opening image file...");

const QString kOpenDialogFilter = QStringLiteral(
    "All Bitmap Files|*.wsq;*.bmp;*.icns;*.jpg;*.jpeg;*.jp2;*.jpc;*.gif;*.png;*.tif;*.tga|"
    "WSQ image file (*.wsq)|*.wsq|BMP image file (*.bmp)|*.bmp|ICNS image file (*.icns)|*.icns|"
    "JPG image file (*.jpg)|*.jpg|JPEG image file (*.jpeg)|*.jpeg|JPEG2000 image file (*.jp2)|*.jp2|"
    "JPEG2000 image file (*.jpc)|*.jpc|GIF image file (*.gif)|*.gif|PNG image file (*.png)|*.png|"
    "TIFF image file (*.tif)|*.tif|TGA image file (*.tga)|*.tga");

const QString kPickerFilter = QStringLiteral("*.wsq;*.bmp;*.icns;*.jpg;*.jp2;*.jpc;*.gif;*.png;*.tif;*.tga");

} // namespace

void TSulcaraMainForm::OnOpenFile(const QString& path) {
    OpenFileRadioButton->setChecked(true);
    OpenImageFromFile(path, 0);
}

void TSulcaraMainForm::OnOpenURL(const QString& url) {
    OpenURLRadioButton->setChecked(true);
    OpenImageFromFile(url, 0);
}

void TSulcaraMainForm::OpenImageFromFile(const QString& name, int mode) {
    const bool fromFile = OpenFileRadioButton->isChecked();
    // A name that leads nowhere is ignored; a folder, device or pipe is refused when read below.
    if (fromFile && !QFileInfo::exists(name)) return;

    titleBeforeOpen_ = windowTitle();
    statusBeforeOpen_ = StatusLabel->text();
    setWindowTitle(kCaption + QStringLiteral(" - ") + kPleaseWaitOpening);
    StatusLabel->setText(kPleaseWaitOpening);
    setBitmapScale(1.0);

    if (!readSource(name, fromFile)) return;
    if (input_data_stream.isEmpty()) {
        input_stream_length = 0; // the bytes of the previous open are gone: no stale length either
        dialogs().showMessage(this, QStringLiteral("Error: unable to read image file."));
        SulcaraTabControl->setEnabled(true);
        return;
    }
    input_stream_length = static_cast<int>(input_data_stream.size());

    const QString extension = sulcara::extensionOf(name);
    if (extension == QLatin1String(".wsq")) {
        decodeWsqIntoCurrentPicture();
    } else if (extension == QLatin1String(".jp2") || extension == QLatin1String(".jpc")) {
        decodeJpeg2000IntoCurrentPicture(extension == QLatin1String(".jp2") ? "jp2" : "jpc");
        StatusLabel->setText(sulcara::sizeInfoLine(CurrentPicture.width(), CurrentPicture.height()));
    } else if (mode == 1) {
        return openNistType8(name);
    } else if (decodeWithImageReaders(extension)) {
        StatusLabel->setText(sulcara::sizeInfoLine(CurrentPicture.width(), CurrentPicture.height()));
    }
    finishOpen(name, fromFile);
}

// Reads the whole file or download into input_data_stream.  False when the open ends here; the
// failure has then been reported and the tab control is usable again.
bool TSulcaraMainForm::readSource(const QString& name, bool fromFile) {
    QByteArray bytes;
    if (!fromFile) {
        if (!downloadInto(name, &bytes)) {
            dialogs().showMessage(this, QStringLiteral("Error: unable to open URL file."));
            SulcaraTabControl->setEnabled(true);
            input_data_stream.clear();
            input_stream_length = 0;
            return false;
        }
    } else {
        QString reason;
        bool outOfMemory = false;
        if (!sulcara::readWholeFile(name, &bytes, &reason, sulcara::kLargestInputFile, &outOfMemory)) {
            if (outOfMemory) {
                dialogs().showMessage(this, QStringLiteral("Error: malloc for input_data_stream failed"));
                SulcaraTabControl->setEnabled(true);
            } else {
                restoreAfterUnreadableSource(name, reason);
            }
            return false;
        }
        DownloadURLEdit->setText(name);
        DownloadURLEdit->end(false);
    }
    input_data_stream = std::move(bytes);
    return true;
}

// A file that exists but cannot be read: say so with its name and give the window back as it was.
void TSulcaraMainForm::restoreAfterUnreadableSource(const QString& name, const QString& reason) {
    dialogs().showMessage(this, QStringLiteral("Error: unable to read image file.\n") + name +
                                    QLatin1Char('\n') + reason);
    setWindowTitle(titleBeforeOpen_);
    StatusLabel->setText(statusBeforeOpen_);
    SulcaraTabControl->setEnabled(true);
}

void TSulcaraMainForm::decodeWsqIntoCurrentPicture() {
    // The decoder replaces the comment only when the file has one; a file without a comment must
    // not show the comment of the file opened before it.
    std::free(comment_text);
    comment_text = nullptr;
    const int status =
        WSQ_decode_stream(reinterpret_cast<const unsigned char*>(input_data_stream.constData()),
                          input_stream_length, &output_data_stream, &width, &height, &ppi, &comment_text);
    if (status < 0 || output_data_stream == nullptr || width <= 0 || height <= 0) {
        dialogs().showMessage(this, QStringLiteral("Error: unable to open image."));
        return;
    }
    const QByteArray comment = comment_text != nullptr ? QByteArray(comment_text) : QByteArray();
    StatusLabel->setText(sulcara::wsqInfoLine(width, height, ppi, comment));
    QImage picture = sulcara::pictureFromGrey(output_data_stream, width, height);
    if (picture.isNull()) {
        dialogs().showMessage(this, QStringLiteral("Error: unable to open image."));
        return;
    }
    CurrentPicture = std::move(picture);
}

// The current picture changes only when the whole file decoded.
bool TSulcaraMainForm::decodeJpeg2000IntoCurrentPicture(const char* format) {
    QImage decoded;
    if (ReadJPEG2000ImageFromMemory(reinterpret_cast<const unsigned char*>(input_data_stream.constData()),
                                    input_stream_length, decoded, format) != 0 ||
        decoded.isNull()) {
        dialogs().showMessage(this, QStringLiteral("Error: unable to open image."));
        return false;
    }
    CurrentPicture = std::move(decoded);
    return true;
}

// Every other extension goes to Qt's image readers, from the bytes already read (also for a download).
bool TSulcaraMainForm::decodeWithImageReaders(const QString& extension) {
    sulcara::DecodedPicture decoded;
    QString error;
    if (!sulcara::decodePicture(input_data_stream, extension, &decoded, &error) || decoded.picture.isNull()) {
        dialogs().showMessage(this, QStringLiteral("Error: unable to open image."));
        return false;
    }
    CurrentPicture = decoded.picture.convertToFormat(QImage::Format_ARGB32);
    return true;
}

// Opening the headerless NIST Type-8 signature data arrives with the Type-8 converter; until then
// such an open ends with a clear message instead of guessing at the bytes.
void TSulcaraMainForm::openNistType8(const QString& name) {
    dialogs().showMessage(this,
                          QStringLiteral("Error: NIST Type-8 signature data cannot be opened yet:\n") + name);
    SulcaraTabControl->setEnabled(true);
}

void TSulcaraMainForm::finishOpen(const QString& name, bool fromFile) {
    OutputImageViewer->setPicture(CurrentPicture);
    ImageFitView();
    setSaveCommandsEnabled(!CurrentPicture.isNull());
    SulcaraTabControl->setEnabled(true);
    showTabPage(TabItemImage);
    setWindowTitle(kCaption + QStringLiteral(" - ") + name);
    if (fromFile) CollectAllSupportedFilesInCurrentDirectory(name);
}

// ---- The Open command and the in-app picker ----

void TSulcaraMainForm::OpenButtonClick() {
    SulcaraTabControl->setEnabled(false);
    if (OpenURLRadioButton->isChecked()) {
        OpenImageFromFile(DownloadURLEdit->text(), 0);
        // A blank address or a vanished file returns without touching the window: keep it usable.
        SulcaraTabControl->setEnabled(true);
        return;
    }
    if (NativeFileOpenDialogCheckBox->isChecked()) {
        const QString chosen = dialogs().getOpenFileName(this, qtFileDialogFilter(kOpenDialogFilter));
        if (!chosen.isEmpty()) {
            WaitCursor busy;
            OpenImageFromFile(chosen, 0);
        }
        SulcaraTabControl->setEnabled(true);
        return;
    }
    SetFileFilterOfFileOpenDialog(0);
    if (FileOpenForm->open_dialog_has_finished == 0) {
        FileOpenForm->open_directory_or_open_or_save_file = 1;
        FileOpenForm->show();
        WSQOpenSaveDialogTimer->start();
    }
}

void TSulcaraMainForm::SetFileFilterOfFileOpenDialog(int kind) {
    if (kind == 0) FileOpenForm->filters_string = kPickerFilter;
}

void TSulcaraMainForm::WSQOpenSaveDialogTimerTimer() {
    if (FileOpenForm->open_dialog_has_finished != 1) return;
    WSQOpenSaveDialogTimer->stop();
    FileOpenForm->hide();
    FileOpenForm->open_dialog_has_finished = 0;
    setBitmapScale(1.0);
    const QString chosen = FileOpenForm->open_dialog_file_name_string;
    if (!chosen.isEmpty()) {
        switch (FileOpenForm->open_directory_or_open_or_save_file) {
        case 0:
            (PickerTarget == 0 ? InputDirectoryEdit : OutputDirectoryEdit)->setText(chosen);
            break;
        case 1:
            OpenImageFromFile(chosen, 0);
            break;
        case 2:
            SaveImageToFile(chosen, 1);
            FileOpenForm->open_dialog_file_name_string.clear();
            break;
        default:
            break;
        }
    }
    SulcaraTabControl->setEnabled(true);
}
