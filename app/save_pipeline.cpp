// The save panel and writing the current picture in one of the ten file types.  Every file is
// written complete under its final name or not at all.
#include "sulcara_main_form.h"

#include "file_types.h"
#include "image_view.h"
#include "number_text.h"
#include "picture_io.h"
#include "picture_pipeline.h"
#include "resolution.h"
#include "wait_cursor.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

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

// The button and the menu entry always change together; finishOpen passes whether a picture is now
// loaded.
void TSulcaraMainForm::setSaveCommandsEnabled(bool enabled) {
    SaveButton->setEnabled(enabled);
    MenuSaveImage->setEnabled(enabled);
}

// The six WSQ option controls (the resolution, bit-rate and comment labels and fields) are shown
// or hidden as one group.
void TSulcaraMainForm::setWsqOptionsVisible(bool visible) {
    for (QWidget* option : std::initializer_list<QWidget*>{ppiLabel, BitrateLabel, comment_textLabel, ppiEdit,
                                                           BitrateEdit, comment_textEdit}) {
        option->setVisible(visible);
    }
}

// ---- The panel ----

void TSulcaraMainForm::SaveButtonClick() {
    // The zoom panel makes way for the save panel; ZoomPanelShown tells OK and Cancel whether to
    // bring it back.
    if (ZoomPanelShown) ZoomPanel->hide();
    showTabPage(TabItemImage);
    // The resolution field is refreshed from the picture on screen before the panel appears.
    startPpiEditAtPictureResolution();
    ChooseFileTypePanel->show();
    ChooseFileTypePanel->raise();
    // Called directly because currentIndexChanged does not fire when the row is unchanged, so the
    // options match the selected row from the start.
    FileTypeComboBoxChange();
    FileTypeComboBox->setFocus();
}

// A WSQ file of a print says the resolution it was scanned at; a picture that records none
// starts at the usual 500.
void TSulcaraMainForm::startPpiEditAtPictureResolution() {
    const QImage& picture = OutputImageViewer->picture();
    // The cache key identifies the picture: a value the user typed is kept while the same picture
    // stays shown, and is replaced only when a different picture is shown.
    if (picture.cacheKey() == ppiEditPictureKey_) return;
    ppiEditPictureKey_ = picture.cacheKey();
    const std::optional<sulcara::Resolution> resolution = sulcara::recordedResolution(picture);
    // A missing resolution, or one of zero or less, falls back to kDefaultWsqPpi.
    const int ppi = resolution && resolution->ppi() > 0 ? resolution->ppi() : sulcara::kDefaultWsqPpi;
    ppiEdit->setText(QString::number(ppi));
}

void TSulcaraMainForm::FileTypeComboBoxChange() {
    // Only row 0 shows the WSQ options.
    setWsqOptionsVisible(FileTypeComboBox->currentIndex() == 0);
    // The panel shrinks or grows with the options, then is brought back inside the window if its
    // new size sticks out.
    ChooseFileTypePanel->adjustSize();
    keepFloatingPanelInView(ChooseFileTypePanel);
}

void TSulcaraMainForm::CancelButtonClick() {
    // Leaves the options visible, as at start-up; the next SaveButtonClick sets them again from
    // the selected row.
    setWsqOptionsVisible(true);
    ChooseFileTypePanel->hide();
    SulcaraTabControl->setEnabled(true);
    if (ZoomPanelShown) ZoomPanel->show();
}

void TSulcaraMainForm::OKSaveButtonClick() {
    ChooseFileTypePanel->hide();
    if (ZoomPanelShown) ZoomPanel->show();
    // The information line is put back once the dialog and the save are over, whatever their
    // outcome, so the waiting text never stays.
    const QString remembered = StatusLabel->text();
    StatusLabel->setText(kPleaseWaitSaving);

    const int row = FileTypeComboBox->currentIndex();
    // The combo box was filled from fileTypeTable in table order, so the row indexes the table
    // directly.
    const sulcara::FileTypeRow& type = sulcara::fileTypeTable().at(static_cast<std::size_t>(row));
    const QString chosen = dialogs().getSaveFileName(
        this, QLatin1String(type.description), QLatin1String(type.extension).mid(1), dialogFolder(true));
    if (!chosen.isEmpty()) {
        rememberDialogFolder(chosen);
        WaitCursor busy;
        // Format numbers count rows from 1: row 0 is format 1, which is also the number the
        // picker's save path passes.
        SaveImageToFile(chosen, row + 1);
    }
    StatusLabel->setText(remembered);
    SulcaraTabControl->setEnabled(true);
}

// ---- Writing ----

void TSulcaraMainForm::SaveImageToFile(const QString& path, int formatNumber) {
    const std::optional<sulcara::FileType> type = sulcara::fileTypeForFormatNumber(formatNumber);
    // An unknown format number is reported before the tab control is disabled, so the control is
    // never left off.
    if (!type) return reportSaveFailure(path, QStringLiteral("unknown file type"));
    SulcaraTabControl->setEnabled(false);
    // A value copy of the picture on screen, taken before the save begins.
    const QImage picture = OutputImageViewer->picture();
    sulcara::WsqSaveOptions wsq;
    if (*type == sulcara::FileType::Wsq) {
        // The WSQ save works on a copy of the picture on screen, with the panel's options.
        CurrentPicture = picture;
        wsq.bitrate = bitrateFromText(BitrateEdit->text());
        // Read again here because the picker's save path reaches this without the panel; while the
        // same picture is shown, a typed value is kept.
        startPpiEditAtPictureResolution();
        // Text that is not a decimal integer gives 500, and a bit rate that is not a number in the
        // user's format gives 0.75.
        wsq.ppi = ppiFromText(ppiEdit->text());
        wsq.comment = comment_textEdit->text().toLocal8Bit();
        if (wsq.comment.isNull()) wsq.comment = QByteArray(""); // an empty field is an empty comment
    }
    // Every type goes through the same call; the WSQ options are only filled in for WSQ and keep
    // their defaults otherwise.
    const sulcara::SaveResult result = pictureWork.saveToFile(picture, path, *type, wsq);
    if (!result.saved())
        reportSaveFailure(*type, result);
    else if (!result.notice.isEmpty())
        dialogs().showMessage(this, result.notice);
    SulcaraTabControl->setEnabled(true);
}

void TSulcaraMainForm::reportSaveFailure(sulcara::FileType type, const sulcara::SaveResult& result) {
    // Every type but WSQ gets the general message with the written path and the reason. WSQ
    // failures get one of three fixed texts, chosen by status.
    if (type != sulcara::FileType::Wsq) return reportSaveFailure(result.writtenPath, result.reason);
    switch (result.status) {
    case sulcara::SaveStatus::CommentNoMemory:
        return dialogs().showMessage(this, QStringLiteral("Error: malloc for comment_text failed"));
    case sulcara::SaveStatus::RasterNoMemory:
        return dialogs().showMessage(this, QStringLiteral("Error: malloc for input_data_stream2 failed"));
    default: // the encoder's failures and a file that cannot be written alike
        return dialogs().showMessage(this, kWsqConversionFailed);
    }
}

// The path and the reason each take a line of their own under the general error line.
void TSulcaraMainForm::reportSaveFailure(const QString& path, const QString& reason) {
    dialogs().showMessage(this, QStringLiteral("Error: unable to save image file.\n") + path +
                                    QLatin1Char('\n') + reason);
}
