/*
 * Builds the NIST Type-8 tab's controls and turns its Open and Save buttons into work on the main
 * window. Both buttons record the invert checkbox, disable the window's tabs, show the "Image"
 * tab, then either hand over to the in-app picker (the tabs stay disabled for it) or ask the
 * dialogs for a name. An open goes through the window's OpenImageFromFile in the Type-8 mode, and
 * convertOpenedData then decodes the bytes with the typed sizes or those of the side file. A save
 * writes the current picture with type8::writeFiles. The sizes, compression and invert flags live
 * in the page's fields, which these steps share and which statusLine reports.
 */
#include "type8_page.h"

#include "dialog_filter.h"
#include "file_io.h"
#include "file_open_dialog/file_open_form.h"
#include "key_filters.h"
#include "sulcara_main_form.h"
#include "type8.h"
#include "wait_cursor.h"
#include "widget_builders.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStringList>
#include <QTabWidget>

namespace {

// The filters use a "description|mask" pair form and go through qtFileDialogFilter before they
// reach the dialogs; only opening offers All Files.
const QString kOpenFilter = QStringLiteral("Binary image file (*.bin)|*.bin|All Files|*.*");
const QString kSaveFilter = QStringLiteral("Binary image file (*.bin)|*.bin");
const QString kPickerMasks = QStringLiteral("*.bin");
// Shown both when a save has no picture size and when an open has neither typed sizes nor a side
// file.
const QString kSizeMissing = QStringLiteral("Error: Please enter image width and height.");

// A side file is three short lines; anything much longer is not one.
constexpr qint64 kLargestSideFile = 4096;

// The number in an edit, 0 when it holds none.
int numberIn(const QLineEdit* edit) {
    // "640" gives 640, while "" or "abc" gives 0, so an empty edit counts as no size and the open
    // falls back to the side file.
    bool ok = false;
    const int value = edit->text().toInt(&ok);
    return ok ? value : 0;
}

// The side file's three values as far as they are numbers (compression -1, sizes 0 otherwise), so
// that the information line can say what the file holds even when it cannot be used.
sulcara::type8::SideFile valuesIn(const QString& text) {
    // Lines are split on '\n' only; trimmed() drops a '\r' left by CRLF endings. Example:
    // "1\n300\n200" gives 1, 300 and 200; "1\n300" gives a height of 0; a first line "x" gives -1.
    const QStringList lines = text.split(QLatin1Char('\n'));
    auto value = [&lines](int line, int otherwise) {
        bool ok = false;
        const int number = line < lines.size() ? lines[line].trimmed().toInt(&ok) : 0;
        return ok ? number : otherwise;
    };
    return {value(0, -1), value(1, 0), value(2, 0)};
}

} // namespace

// The page is a child of the tab page, so it goes with it; build must run before the connects
// because it creates the buttons they use.
Type8Page::Type8Page(TSulcaraMainForm& window, QWidget* tabPage) : QObject(tabPage), window_(window) {
    build(tabPage);
    connect(NISTType8OpenButton, &QPushButton::clicked, this, &Type8Page::NISTType8OpenButtonClick);
    connect(NISTType8SaveButton, &QPushButton::clicked, this, &Type8Page::NISTType8SaveButtonClick);
}

void Type8Page::build(QWidget* page) {
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(8, 8, 8, 8);
    NISTType8WidthLabel = named(new QLabel(QStringLiteral("Width"), page), "NISTType8WidthLabel");
    NISTType8WidthEdit = named(new QLineEdit(page), "NISTType8WidthEdit");
    NISTType8HeightLabel = named(new QLabel(QStringLiteral("Height"), page), "NISTType8HeightLabel");
    NISTType8HeightEdit = named(new QLineEdit(page), "NISTType8HeightEdit");
    NISTType8ComboBox = named(new QComboBox(page), "NISTType8ComboBox");
    NISTType8OpenButton = named(new QPushButton(QStringLiteral("Open NIST Type-8 signature image"), page),
                                "NISTType8OpenButton");
    NISTType8SaveButton = named(new QPushButton(QStringLiteral("Save to NIST Type-8 signature image"), page),
                                "NISTType8SaveButton");
    NISTType8CloseButton = named(new QPushButton(QStringLiteral("Close"), page), "NISTType8CloseButton");
    InputInvertType8ImageCheckBox =
        named(new QCheckBox(QStringLiteral("Invert colors of opened image"), page),
              "InputInvertType8ImageCheckBox");
    OutputInvertType8ImageCheckBox =
        named(new QCheckBox(QStringLiteral("Invert colors of saved image"), page),
              "OutputInvertType8ImageCheckBox");
    // Typed keys are filtered by the window; this also keeps anything but digits from being pasted.
    for (QLineEdit* edit : {NISTType8WidthEdit, NISTType8HeightEdit}) {
        // The pattern allows the empty text, so the field can be cleared; every other character
        // must be one of kPpiCharacters.
        edit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[%1]*").arg(QLatin1String(kPpiCharacters))), edit));
    }

    grid->addWidget(NISTType8WidthLabel, 0, 0);
    grid->addWidget(NISTType8WidthEdit, 0, 1);
    grid->addWidget(NISTType8HeightLabel, 1, 0);
    grid->addWidget(NISTType8HeightEdit, 1, 1);
    grid->addWidget(NISTType8ComboBox, 2, 0, 1, 2);
    grid->addWidget(InputInvertType8ImageCheckBox, 3, 0, 1, 2);
    grid->addWidget(NISTType8OpenButton, 4, 0, 1, 2);
    grid->addWidget(OutputInvertType8ImageCheckBox, 5, 0, 1, 2);
    grid->addWidget(NISTType8SaveButton, 6, 0, 1, 2);
    grid->addWidget(NISTType8CloseButton, 7, 0, 1, 2);
    // Row 8 takes the spare height so the controls keep to the top, and column 1 widens the edits.
    grid->setRowStretch(8, 1);
    grid->setColumnStretch(1, 1);
}

void Type8Page::reset() {
    NISTType8ComboBox->clear();
    // The item's index is the compression number: setCompression and the casts to Compression take
    // currentIndex directly, so 0 is uncompressed and 1 is facsimile.
    NISTType8ComboBox->addItem(QStringLiteral("Uncompressed scanned binary image data"));
    NISTType8ComboBox->addItem(QStringLiteral("ANSI/EIA-538-1988 facsimile compression"));
    NISTType8ComboBox->setCurrentIndex(0);
    // With both sizes at "0", an open takes its size and form from the side file until the user
    // types sizes.
    NISTType8WidthEdit->setText(QStringLiteral("0"));
    NISTType8HeightEdit->setText(QStringLiteral("0"));
    type8_image_width = type8_image_height = type8_image_compression_type = 0;
    type8_image_compression_type_string.clear();
    type8_image_size_txt_file.clear();
    input_uncompressed_type8_image_inverted = input_compressed_type8_image_inverted = 0;
    output_uncompressed_type8_image_inverted = output_compressed_type8_image_inverted = 0;
}

QString Type8Page::statusLine() const {
    return QStringLiteral("Image info: width = %1, height = %2, compression = %3")
        .arg(type8_image_width)
        .arg(type8_image_height)
        .arg(type8_image_compression_type_string);
}

void Type8Page::setCompression(int index) {
    // Keeps the number and its name in step; statusLine shows only the name. An index of -1, from
    // an empty list or an unreadable side file line, is passed on as it is.
    type8_image_compression_type = index;
    type8_image_compression_type_string = sulcara::type8::compressionName(index);
}

// ---- Buttons ----

void Type8Page::NISTType8OpenButtonClick() {
    const int invert = InputInvertType8ImageCheckBox->isChecked() ? 1 : 0;
    // Both flags take the same value; convertOpenedData picks the one that matches the
    // compression.
    input_uncompressed_type8_image_inverted = input_compressed_type8_image_inverted = invert;
    window_.SulcaraTabControl->setEnabled(false);
    window_.showTabPage(window_.TabItemImage);
    // The picker's later choice is treated as Type-8 data because forType8 is true; until then the
    // tabs stay disabled.
    if (!window_.NativeFileOpenDialogCheckBox->isChecked()) {
        window_.pickFile(kPickOpenFile, kPickerMasks, true);
        return;
    }
    const QString chosen = window_.dialogs().getOpenFileName(&window_, qtFileDialogFilter(kOpenFilter),
                                                             window_.dialogFolder(false));
    // A cancelled dialog gives an empty name; the tabs come back and nothing is opened.
    if (chosen.isEmpty()) {
        window_.SulcaraTabControl->setEnabled(true);
        return;
    }
    window_.rememberDialogFolder(chosen);
    WaitCursor busy;
    window_.OpenImageFromFile(chosen, sulcara::kOpenAsNistType8);
    // A name that vanished before the open ends nowhere: the window stays usable.
    window_.SulcaraTabControl->setEnabled(true);
}

void Type8Page::NISTType8SaveButtonClick() {
    const int invert = OutputInvertType8ImageCheckBox->isChecked() ? 1 : 0;
    output_uncompressed_type8_image_inverted = output_compressed_type8_image_inverted = invert;
    window_.SulcaraTabControl->setEnabled(false);
    window_.showTabPage(window_.TabItemImage);
    if (!window_.NativeFileOpenDialogCheckBox->isChecked()) {
        window_.pickFile(kPickSaveFile, kPickerMasks, true);
        return;
    }
    const QString chosen = window_.dialogs().getSaveFileName(
        &window_, qtFileDialogFilter(kSaveFilter), QStringLiteral("bin"), window_.dialogFolder(true));
    if (chosen.isEmpty()) {
        window_.SulcaraTabControl->setEnabled(true);
        return;
    }
    window_.rememberDialogFolder(chosen);
    WaitCursor busy;
    // SaveType8SignatureImageToFile enables the tabs again on each of its paths.
    SaveType8SignatureImageToFile(chosen);
}

// ---- Conversions ----

void Type8Page::SaveType8SignatureImageToFile(const QString& name) {
    const QImage& picture = window_.CurrentPicture;
    // The size comes from the current picture, not from the edits; with no picture QImage reports
    // 0 × 0 and the save stops with kSizeMissing.
    type8_image_width = picture.width();
    type8_image_height = picture.height();
    setCompression(NISTType8ComboBox->currentIndex());
    // The side file's path is recorded before the size check, so it is set even when the save is
    // refused.
    type8_image_size_txt_file = sulcara::type8::sideFilePath(name);
    if (type8_image_width <= 0 || type8_image_height <= 0) {
        window_.SulcaraTabControl->setEnabled(true);
        window_.dialogs().showMessage(&window_, kSizeMissing);
        return;
    }
    // The compression is the list's current index, cast as it stands.
    const QString error = sulcara::type8::writeFiles(
        picture, name, static_cast<sulcara::type8::Compression>(type8_image_compression_type),
        output_uncompressed_type8_image_inverted != 0);
    window_.SulcaraTabControl->setEnabled(true);
    if (!error.isEmpty()) window_.dialogs().showMessage(&window_, error);
}

bool Type8Page::takeSizeFromSideFile(const QString& name, QString* error) {
    type8_image_size_txt_file = sulcara::type8::sideFilePath(name);
    // A missing side file gets the same message as missing sizes, since typing both sizes avoids
    // the side file.
    if (!QFileInfo::exists(type8_image_size_txt_file)) {
        *error = kSizeMissing;
        return false;
    }
    QByteArray bytes;
    QString reason;
    // The read is capped at kLargestSideFile bytes, so a large file given the side file's name is
    // not read whole.
    if (!sulcara::readWholeFile(type8_image_size_txt_file, &bytes, &reason, kLargestSideFile)) {
        *error = QStringLiteral("Error: cannot read %1: %2").arg(type8_image_size_txt_file, reason);
        return false;
    }
    const QString text = QString::fromLocal8Bit(bytes);
    // The fields are filled before parseSideFile judges the text, so the status line shows what
    // the file held even when it is rejected.
    const sulcara::type8::SideFile values = valuesIn(text);
    type8_image_width = values.width;
    type8_image_height = values.height;
    setCompression(values.compression);
    const sulcara::type8::SideFileResult parsed = sulcara::type8::parseSideFile(text);
    if (!parsed.error.isEmpty()) {
        *error = QStringLiteral("%1 (%2)").arg(parsed.error, type8_image_size_txt_file);
        return false;
    }
    return true;
}

Type8Page::Opened Type8Page::convertOpenedData(const QString& name, const QByteArray& bytes) {
    Opened result;
    type8_image_width = numberIn(NISTType8WidthEdit);
    type8_image_height = numberIn(NISTType8HeightEdit);
    setCompression(NISTType8ComboBox->currentIndex());
    // Typed sizes win; without both, the side file gives the size and the form.
    if (type8_image_width == 0 || type8_image_height == 0) {
        if (!takeSizeFromSideFile(name, &result.error)) {
            // On this path the status line reflects the side file's values or the typed ones,
            // whichever were last set.
            result.statusLine = statusLine();
            return result;
        }
    }
    // Example: a side file that gives compression 1 selects input_compressed_type8_image_inverted.
    const bool invert = type8_image_compression_type == 0 ? input_uncompressed_type8_image_inverted != 0
                                                          : input_compressed_type8_image_inverted != 0;
    const sulcara::type8::DecodeResult decoded = sulcara::type8::decodePicture(
        bytes, type8_image_width, type8_image_height,
        static_cast<sulcara::type8::Compression>(type8_image_compression_type), invert);
    // A failed decode leaves result.statusLine empty.
    if (decoded.picture.isNull()) {
        QString reason = decoded.error;
        // Only a leading "Error: " is removed, so the prefix appears once: "Error: short data"
        // becomes "Error: unable to open image.", the file name and "short data" on three lines.
        reason.remove(QRegularExpression(QStringLiteral("^Error: ")));
        result.error = QStringLiteral("Error: unable to open image.\n") + name + QLatin1Char('\n') + reason;
        return result;
    }
    result.picture = decoded.picture;
    result.statusLine = statusLine();
    return result;
}
