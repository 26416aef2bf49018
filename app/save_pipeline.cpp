// The save panel and writing the current picture in one of the ten file types.  Every file is
// written complete under its final name or not at all.
#include "sulcara_main_form.h"

#include "file_types.h"
#include "image_view.h"
#include "number_text.h"
#include "picture_io.h"
#include "wait_cursor.h"
#include "wsq.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <cstdlib>
#include <cstring>
#include <new>

namespace {
const QString kPleaseWaitSaving = QStringLiteral("Please wait... saving image file...");
const QString kWsqConversionFailed = QStringLiteral("Error: unable to convert image into WSQ format.");
} // namespace

void TSulcaraMainForm::connectSaveCommands() {
    connect(FileTypeComboBox, &QComboBox::currentIndexChanged, this,
            &TSulcaraMainForm::FileTypeComboBoxChange);
    connect(OKSaveButton, &QPushButton::clicked, this, &TSulcaraMainForm::OKSaveButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &TSulcaraMainForm::CancelButtonClick);
}

void TSulcaraMainForm::setSaveCommandsEnabled(bool enabled) {
    SaveButton->setEnabled(enabled);
    MenuSaveImage->setEnabled(enabled);
}

void TSulcaraMainForm::setWsqOptionsVisible(bool visible) {
    for (QWidget* option : std::initializer_list<QWidget*>{ppiLabel, BitrateLabel, comment_textLabel, ppiEdit,
                                                           BitrateEdit, comment_textEdit}) {
        option->setVisible(visible);
    }
}

// ---- The panel ----

void TSulcaraMainForm::SaveButtonClick() {
    if (ZoomPanelShown) ZoomPanel->hide();
    showTabPage(TabItemImage);
    ChooseFileTypePanel->show();
    ChooseFileTypePanel->raise();
    FileTypeComboBoxChange();
    FileTypeComboBox->setFocus();
}

void TSulcaraMainForm::FileTypeComboBoxChange() {
    setWsqOptionsVisible(FileTypeComboBox->currentIndex() == 0);
    ChooseFileTypePanel->adjustSize();
    keepFloatingPanelInView(ChooseFileTypePanel);
}

void TSulcaraMainForm::CancelButtonClick() {
    setWsqOptionsVisible(true);
    ChooseFileTypePanel->hide();
    SulcaraTabControl->setEnabled(true);
    if (ZoomPanelShown) ZoomPanel->show();
}

void TSulcaraMainForm::OKSaveButtonClick() {
    ChooseFileTypePanel->hide();
    if (ZoomPanelShown) ZoomPanel->show();
    const QString remembered = StatusLabel->text();
    StatusLabel->setText(kPleaseWaitSaving);

    const int row = FileTypeComboBox->currentIndex();
    const sulcara::FileTypeRow& type = sulcara::fileTypeTable().at(static_cast<std::size_t>(row));
    const QString chosen = dialogs().getSaveFileName(this, QLatin1String(type.description),
                                                     QLatin1String(type.extension).mid(1));
    if (!chosen.isEmpty()) {
        WaitCursor busy;
        SaveImageToFile(chosen, row + 1);
    }
    StatusLabel->setText(remembered);
    SulcaraTabControl->setEnabled(true);
}

// ---- Writing ----

void TSulcaraMainForm::SaveImageToFile(const QString& path, int formatNumber) {
    const std::optional<sulcara::FileType> type = sulcara::fileTypeForFormatNumber(formatNumber);
    if (!type) return reportSaveFailure(path, QStringLiteral("unknown file type"));
    SulcaraTabControl->setEnabled(false);
    const QString target = sulcara::withForcedExtension(path, *type);
    QByteArray bytes;
    QString error;
    if (*type == sulcara::FileType::Wsq) {
        // The encoder's own failures have been reported; a file that cannot be written is one more
        // failure of the same WSQ save, with the same message.
        if (encodeWsq(&bytes) && !sulcara::writeFileAtomically(target, bytes, &error)) {
            dialogs().showMessage(this, kWsqConversionFailed);
        }
    } else if (!sulcara::encodePicture(OutputImageViewer->picture(), *type, sulcara::WsqSaveOptions{}, &bytes,
                                       &error) ||
               !sulcara::writeFileAtomically(target, bytes, &error)) {
        reportSaveFailure(target, error);
    }
    SulcaraTabControl->setEnabled(true);
}

void TSulcaraMainForm::reportSaveFailure(const QString& path, const QString& reason) {
    dialogs().showMessage(this, QStringLiteral("Error: unable to save image file.\n") + path +
                                    QLatin1Char('\n') + reason);
}

// The picture as grey bytes through the WSQ encoder, with the panel's bit rate, resolution and
// comment.  False when nothing is to be written; the reason has been shown.
bool TSulcaraMainForm::encodeWsq(QByteArray* bytes) {
    CurrentPicture = OutputImageViewer->picture();
    width = CurrentPicture.width();
    height = CurrentPicture.height();
    bitrate = bitrateFromText(BitrateEdit->text());
    ppi = ppiFromText(ppiEdit->text());
    try {
        setComment(comment_textEdit->text().toLocal8Bit());
    } catch (const std::bad_alloc&) {
        dialogs().showMessage(this, QStringLiteral("Error: malloc for comment_text failed"));
        return false;
    }
    try {
        input_data_stream2 = sulcara::greyRaster(CurrentPicture);
    } catch (const std::bad_alloc&) {
        dialogs().showMessage(this, QStringLiteral("Error: malloc for input_data_stream2 failed"));
        return false;
    }
    output_stream2_length = 0;
    WSQ_encode_stream(input_data_stream2.data(), width, height, bitrate, ppi, comment_text,
                      &output_data_stream2, &output_stream2_length);
    if (output_data_stream2 == nullptr || output_stream2_length <= 0) {
        dialogs().showMessage(this, kWsqConversionFailed);
        return false;
    }
    *bytes = QByteArray(reinterpret_cast<const char*>(output_data_stream2), output_stream2_length);
    return true;
}

void TSulcaraMainForm::setComment(const QByteArray& text) {
    char* copy = static_cast<char*>(std::malloc(static_cast<std::size_t>(text.size()) + 1));
    if (copy == nullptr) throw std::bad_alloc();
    std::memcpy(copy, text.constData(), static_cast<std::size_t>(text.size()) + 1);
    std::free(comment_text);
    comment_text = copy;
}
