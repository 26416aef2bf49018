// The "Converter" (a page of its own), "NIST Type-8 image" and "About" tabs, and the converter's progress
// display that lies over the whole window.
#include "sulcara_main_form.h"

#include "converter_page.h"
#include "drawn_pictures.h"
#include "picture_box.h"
#include "type8_page.h"
#include "widget_builders.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {} // namespace

// Both pages receive the window by reference and take their tab as parent, so Qt deletes them
// along with the tab. The NIST Type-8 page is created here too, so this call needs both tab pages
// to exist already.
void TSulcaraMainForm::buildConverterTab() {
    Converter = new ConverterPage(*this, TabItemConverter);
    Type8 = new Type8Page(*this, TabItemNISTType8Data);
}

// The About page keeps the positions of its design; FormResize sizes the two text boxes.
void TSulcaraMainForm::buildAboutTab() {
    AboutOkButton =
        placed(new QPushButton(QStringLiteral("OK"), TabItemAbout), "AboutOkButton", {8, 8, 80, 40});
    AboutProgramDescriptionLabel =
        placed(new QLabel(TabItemAbout), "AboutProgramDescriptionLabel", {100, 8, 400, 20});
    // Starts from the label's own font and changes only bold and size, so the font family stays
    // the application's.
    QFont titleFont = AboutProgramDescriptionLabel->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(20);
    AboutProgramDescriptionLabel->setFont(titleFont);
    LabelWebLink = placed(new QLabel(TabItemAbout), "LabelWebLink", {100, 32, 400, 20});
    QFont linkFont = LabelWebLink->font();
    linkFont.setBold(true);
    linkFont.setUnderline(true);
    LabelWebLink->setFont(linkFont);
    // Blue, underlined text and a pointing-hand cursor make the label look like a link. A QLabel
    // sends no click signal, so its mouse events go to the window through the event filter
    // installed next.
    LabelWebLink->setStyleSheet(QStringLiteral("color: blue;"));
    LabelWebLink->setCursor(Qt::PointingHandCursor);
    LabelWebLink->installEventFilter(this);
    CompanyLogoImage =
        placed(new PictureBox(drawn::companyLogo(), TabItemAbout), "CompanyLogoImage", {8, 62, 200, 69});
    AboutEyeImage =
        placed(new PictureBox(drawn::eyePicture(), TabItemAbout), "AboutEyeImage", {224, 64, 105, 64});
    ProgramDescriptionMemo =
        placed(new QPlainTextEdit(TabItemAbout), "ProgramDescriptionMemo", {8, 176, 600, 120});
    // Read-only still lets the user select and copy the text. Wrapping at the widget's width keeps
    // long lines from needing a horizontal scroll bar.
    ProgramDescriptionMemo->setReadOnly(true);
    ProgramDescriptionMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    SysInfoMemo = placed(new QPlainTextEdit(TabItemAbout), "SysInfoMemo", {8, 320, 600, 50});
    SysInfoMemo->setReadOnly(true);
    SysInfoMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
}

void TSulcaraMainForm::buildProgressDisplay() {
    // The label and the bar are children of the window itself, not of a tab or a layout, so they
    // can be placed over whichever tab is showing.
    ConvertProgressLabel = named(new QLabel(QStringLiteral("0 %"), this), "ConvertProgressLabel");
    // Filling the background makes the label opaque, so the content beneath it does not show
    // through the percentage.
    ConvertProgressLabel->setAutoFillBackground(true);
    ConvertProgressBar = named(new QProgressBar(this), "ConvertProgressBar");
    // A range of 0 to 100 makes the bar's value a percentage, which matches the label's "0 %"
    // text.
    ConvertProgressBar->setRange(0, 100);
    ConvertProgressBar->setValue(0);
}
