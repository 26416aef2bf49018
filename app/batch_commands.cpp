// The converter's handlers on the window (each hands over to the Converter page) and the
// in-app picker's folder mode, which the converter and the certification runs share.
#include "sulcara_main_form.h"

#include "certification_page.h"
#include "converter_page.h"
#include "file_open_dialog/file_open_form.h"
#include "image_view.h"
#include "picture_io.h"

#include <QLabel>
#include <QTimer>
#include <QToolButton>

void TSulcaraMainForm::InputFileFormatsListBoxChangeCheck(QListWidgetItem* item) {
    Converter->InputFileFormatsListBoxChangeCheck(item);
}
void TSulcaraMainForm::OpenInputDirectorySpeedButtonClick() {
    Converter->OpenInputDirectorySpeedButtonClick();
}
void TSulcaraMainForm::OpenOutputDirectorySpeedButtonClick() {
    Converter->OpenOutputDirectorySpeedButtonClick();
}
void TSulcaraMainForm::StartConversionButtonClick() {
    Converter->StartConversionButtonClick();
}
void TSulcaraMainForm::StopConversionButtonClick() {
    Converter->StopConversionButtonClick();
}

// A fresh request: the picker's last result is dropped first, so it always opens.
void TSulcaraMainForm::pickFolder(int target) {
    FileOpenForm->open_dialog_has_finished = 0;
    FileOpenForm->open_dialog_file_name_string.clear();
    SetFileFilterOfFileOpenDialog(0);
    PickerTarget = target;
    FileOpenForm->open_directory_or_open_or_save_file = kPickDirectory;
    FileOpenForm->OnOffButton(false, false, false, false, false, false);
    FileOpenForm->OkSelectSpeedButton->show();
    FileOpenForm->CancelSelectSpeedButton->show();
    FileOpenForm->show();
    WSQOpenSaveDialogTimer->start();
}

// Every converted file passes through the current picture, as an open of it would.
void TSulcaraMainForm::showConvertedPicture(const QString& source, const QImage& picture) {
    CurrentPicture = picture;
    CurrentPicturePath = source;
    OutputImageViewer->setPicture(CurrentPicture);
    ImageFitView();
    StatusLabel->setText(sulcara::sizeInfoLine(picture.width(), picture.height()));
    setWindowTitle(kCaption + QStringLiteral(" - ") + source);
    setSaveCommandsEnabled(!CurrentPicture.isNull());
    setCopyCommandsEnabled(!CurrentPicture.isNull());
}

// ---- Certification runs: the Menu tab's (hidden) buttons and the Tools menu reach one page ----

void TSulcaraMainForm::CertifyDecodeWSQintoPGMButtonClick() {
    Certification->CertifyDecodeWSQintoPGMButtonClick();
}
void TSulcaraMainForm::CertifyEncodePGMintoWSQButtonClick() {
    Certification->CertifyEncodePGMintoWSQButtonClick();
}
void TSulcaraMainForm::MenuWSQCertificationClick() {
    Certification->show();
    Certification->raise();
    Certification->activateWindow();
}
