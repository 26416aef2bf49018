// Opening a file or an address into the current picture: read the whole source, decode it by the
// name's extension, describe it in the information line and show it fitted on the "Image" tab.
#include "sulcara_main_form.h"

#include "certification_page.h"
#include "converter_page.h"
#include "dialog_filter.h"
#include "file_open_dialog/file_open_form.h"
#include "ftp_page.h"
#include "image_view.h"
#include "picture_pipeline.h"
#include "single_instance.h"
#include "type8_page.h"
#include "wait_cursor.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>

namespace {

const QString kPleaseWaitOpening = QStringLiteral("Please wait... opening image file...");

// "All Bitmap Files" takes every name the picture types are known by (scan.tiff, photo.jfif,
// print.j2k), the single types their own masks.
const QString kOpenDialogFilter =
    QStringLiteral("All Bitmap Files|") + sulcara::allSearchMasks().join(QLatin1Char(';')) +
    QStringLiteral(
        "|WSQ image file (*.wsq)|*.wsq|BMP image file (*.bmp)|*.bmp|ICNS image file (*.icns)|*.icns|"
        "JPG image file (*.jpg)|*.jpg|JPEG image file (*.jpeg)|*.jpeg|JPEG2000 image file (*.jp2)|*.jp2|"
        "JPEG2000 image file (*.jpc)|*.jpc|GIF image file (*.gif)|*.gif|PNG image file (*.png)|*.png|"
        "TIFF image file (*.tif)|*.tif|TGA image file (*.tga)|*.tga");

const QString kPickerFilter = sulcara::allSearchMasks().join(QLatin1Char(';'));

} // namespace

void TSulcaraMainForm::OnOpenFile(const QString& path) {
    OpenFileRadioButton->setChecked(true);
    // A name handed over by the desktop or the command line was never seen in a dialog: one that
    // leads nowhere is told like any other file that cannot be read.
    if (!QFileInfo::exists(path)) {
        dialogs().showMessage(this, QStringLiteral("Error: unable to read image file.\n") + path +
                                        QStringLiteral("\nNo such file or directory"));
        return;
    }
    OpenImageFromFile(path, sulcara::kOpenOrdinary);
}

void TSulcaraMainForm::OpenHandedOverSources(const QStringList& sources) {
    for (const QString& source : sources) {
        qInfo("Opening %s", qPrintable(source));
        if (sulcara::platform::isWebAddress(source))
            OnOpenURL(source);
        else
            OnOpenFile(source);
    }
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
}

void TSulcaraMainForm::OnOpenURL(const QString& url) {
    OpenURLRadioButton->setChecked(true);
    OpenImageFromFile(url, sulcara::kOpenOrdinary);
}

void TSulcaraMainForm::OpenImageFromFile(const QString& name, int mode) {
    const bool fromFile = OpenFileRadioButton->isChecked();
    // A name that leads nowhere is ignored; a folder, device or pipe is refused when read below.
    if (fromFile && !QFileInfo::exists(name)) return;

    beforeOpen_ = {windowTitle(), StatusLabel->text(), OutputImageViewer->bitmapScale(),
                   OutputImageViewer->isFitted()};
    setWindowTitle(kCaption + QStringLiteral(" - ") + kPleaseWaitOpening);
    StatusLabel->setText(kPleaseWaitOpening);
    setBitmapScale(1.0);

    if (!readSource(name, fromFile)) return;
    const sulcara::OpenResult result = pictureWork.decodeSource(name, mode);
    if (result.status == sulcara::OpenStatus::NistType8Source) return openNistType8(name);
    if (!result.opened()) return failOpen(QStringLiteral("Error: unable to open image."));
    CurrentPicture = result.picture;
    StatusLabel->setText(result.infoLine);
    finishOpen(name, fromFile);
}

// Reads the whole file or download into input_data_stream.  False when the open ends here; the
// failure has then been reported and the tab control is usable again.
bool TSulcaraMainForm::readSource(const QString& name, bool fromFile) {
    if (!fromFile) {
        QByteArray bytes;
        if (!downloadInto(name, &bytes)) {
            pictureWork.takeSource(QByteArray());
            failOpen(QStringLiteral("Error: unable to open URL file."));
            return false;
        }
        pictureWork.takeSource(std::move(bytes));
    } else {
        QString reason;
        switch (pictureWork.readSource(name, &reason)) {
        case sulcara::OpenStatus::Opened:
        case sulcara::OpenStatus::Empty: // told below, as for an empty download
            break;
        case sulcara::OpenStatus::OutOfMemory:
            failOpen(QStringLiteral("Error: malloc for input_data_stream failed"));
            return false;
        default:
            failOpen(QStringLiteral("Error: unable to read image file.\n") + name + QLatin1Char('\n') +
                     reason);
            return false;
        }
        DownloadURLEdit->setText(name);
        DownloadURLEdit->end(false);
    }
    if (pictureWork.input_data_stream.isEmpty()) {
        failOpen(QStringLiteral("Error: unable to read image file."));
        return false;
    }
    return true;
}

// An open that failed says what failed and gives the window back as it was before the attempt:
// title, information line and zoom (the picture itself was never replaced).
void TSulcaraMainForm::failOpen(const QString& message) {
    dialogs().showMessage(this, message);
    setWindowTitle(beforeOpen_.title);
    StatusLabel->setText(beforeOpen_.status);
    if (beforeOpen_.fitted)
        ImageFitView();
    else
        setBitmapScale(beforeOpen_.scale);
    SulcaraTabControl->setEnabled(true);
}

// Headerless Type-8 signature data: the page converts the bytes with the size it is given.
void TSulcaraMainForm::openNistType8(const QString& name) {
    const Type8Page::Opened opened = Type8->convertOpenedData(name, pictureWork.input_data_stream);
    pictureWork.takeSource(QByteArray()); // used up
    if (opened.picture.isNull()) {
        failOpen(opened.error);
        // What the page made of the size and form, when it got that far, is worth seeing.
        if (!opened.statusLine.isEmpty()) StatusLabel->setText(opened.statusLine);
        return;
    }
    CurrentPicture = opened.picture;
    StatusLabel->setText(opened.statusLine);
    finishOpen(name, OpenFileRadioButton->isChecked());
}

void TSulcaraMainForm::finishOpen(const QString& name, bool fromFile) {
    OutputImageViewer->setPicture(CurrentPicture);
    ImageFitView();
    setSaveCommandsEnabled(!CurrentPicture.isNull());
    setCopyCommandsEnabled(!CurrentPicture.isNull());
    SulcaraTabControl->setEnabled(true);
    showTabPage(TabItemImage);
    setWindowTitle(kCaption + QStringLiteral(" - ") + name);
    CurrentPicturePath = fromFile ? name : QString();
    if (fromFile) CollectAllSupportedFilesInCurrentDirectory(name);
}

// ---- The Open command and the in-app picker ----

void TSulcaraMainForm::OpenButtonClick() {
    SulcaraTabControl->setEnabled(false);
    if (OpenURLRadioButton->isChecked()) {
        OpenImageFromFile(DownloadURLEdit->text(), sulcara::kOpenOrdinary);
        // A blank address or a vanished file returns without touching the window: keep it usable.
        SulcaraTabControl->setEnabled(true);
        return;
    }
    if (NativeFileOpenDialogCheckBox->isChecked()) {
        const QString chosen =
            dialogs().getOpenFileName(this, qtFileDialogFilter(kOpenDialogFilter), dialogFolder(false));
        if (!chosen.isEmpty()) {
            rememberDialogFolder(chosen);
            WaitCursor busy;
            OpenImageFromFile(chosen, sulcara::kOpenOrdinary);
        }
        SulcaraTabControl->setEnabled(true);
        return;
    }
    SetFileFilterOfFileOpenDialog(0);
    pickFile(kPickOpenFile, FileOpenForm->filters_string, false);
}

// A fresh request: the picker's last result is dropped first, so it always opens.
void TSulcaraMainForm::pickFile(int mode, const QString& masks, bool forType8) {
    FileOpenForm->open_dialog_has_finished = 0;
    FileOpenForm->open_dialog_file_name_string.clear();
    FileOpenForm->filters_string = masks;
    FileOpenForm->open_directory_or_open_or_save_file = mode;
    PickerForType8 = forType8;
    FileOpenForm->show();
    WSQOpenSaveDialogTimer->start();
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
        case kPickDirectory:
            if (PickerTarget == kPickerTargetCertifyReference || PickerTarget == kPickerTargetCertifyResults)
                Certification->folderChosen(PickerTarget, chosen);
            else if (PickerTarget == kPickerTargetFtpRoot)
                Ftp->folderChosen(chosen);
            else
                Converter->folderChosen(PickerTarget, chosen);
            break;
        case kPickOpenFile:
            OpenImageFromFile(chosen, PickerForType8 ? sulcara::kOpenAsNistType8 : sulcara::kOpenOrdinary);
            break;
        case kPickSaveFile:
            if (PickerForType8)
                Type8->SaveType8SignatureImageToFile(chosen);
            else
                SaveImageToFile(chosen, 1);
            FileOpenForm->open_dialog_file_name_string.clear();
            break;
        default:
            break;
        }
    }
    PickerForType8 = false;
    SulcaraTabControl->setEnabled(true);
}
