// The tab control and the "Menu" tab, the window's command page.
#include "sulcara_main_form.h"

#include "about_text.h"

#include "widget_builders.h"
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>

namespace {
// The page is made without a parent. addTab reparents it to the tab widget, which then owns it.
// The page is returned so the builders can fill it in.
QWidget* addPage(QTabWidget* tabs, const char* name, const QString& text) {
    auto* page = named(new QWidget, name);
    tabs->addTab(page, text);
    return page;
}
} // namespace

// The order of the addPage calls fixes the tab order: Menu, Image, Converter, NIST Type-8 image,
// Browser, About. The builders run only after all pages exist, because buildConverterTab needs two
// of them. buildProgressDisplay comes last, so its widgets are created after the tab control and
// stack above it.
void TSulcaraMainForm::buildTabs() {
    SulcaraTabControl = named(new QTabWidget(this), "SulcaraTabControl");
    // Document mode draws the tabs without a frame around the page area.
    SulcaraTabControl->setDocumentMode(true);
    SulcaraTabControl->setAcceptDrops(true);
    // The window takes ownership of the tab control, and the tab control fills the space under the
    // menu bar.
    setCentralWidget(SulcaraTabControl);
    TabItemMenu = addPage(SulcaraTabControl, "TabItemMenu", QStringLiteral("Menu"));
    TabItemImage = addPage(SulcaraTabControl, "TabItemImage", QStringLiteral("Image"));
    TabItemConverter = addPage(SulcaraTabControl, "TabItemConverter", QStringLiteral("Converter"));
    TabItemNISTType8Data =
        addPage(SulcaraTabControl, "TabItemNISTType8Data", QStringLiteral("NIST Type-8 image"));
    // An empty page that no command shows; it keeps the tab order of the window's design.
    TabItemBrowser = addPage(SulcaraTabControl, "TabItemBrowser", QStringLiteral("Browser"));
    TabItemAbout = addPage(SulcaraTabControl, "TabItemAbout", QStringLiteral("About"));
    buildMenuTab();
    buildImageTab();
    buildConverterTab();
    buildAboutTab();
    buildProgressDisplay();
}

// The command page sits in a scroll area, so a small window scrolls the page instead of squeezing
// it. Because the area's widget is resizable, the content grows to the area's width. The grid's
// two columns stretch equally. Row 8, which holds the log, takes all spare height, with a floor of
// 80 pixels.
void TSulcaraMainForm::buildMenuTab() {
    auto* pageLayout = new QVBoxLayout(TabItemMenu);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    MenuScrollBox = named(new QScrollArea(TabItemMenu), "MenuScrollBox");
    MenuScrollBox->setWidgetResizable(true);
    MenuScrollBox->setFrameShape(QFrame::NoFrame);
    MenuScrollBox->setAcceptDrops(true);
    pageLayout->addWidget(MenuScrollBox);

    // The content is made without a parent. setWidget at the end hands it to the scroll area,
    // which then owns it.
    auto* content = new QWidget;
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);

    DownloadURLEdit = named(new QLineEdit(content), "DownloadURLEdit");
    DownloadURLEdit->setPlaceholderText(kDownloadAddressPlaceholder);
    OpenButton = named(new QPushButton(QStringLiteral("Open"), content), "OpenButton");
    SaveButton = named(new QPushButton(QStringLiteral("Save"), content), "SaveButton");
    CopyButton = named(new QPushButton(QStringLiteral("Copy"), content), "CopyButton");
    PasteButton = named(new QPushButton(QStringLiteral("Paste"), content), "PasteButton");

    OpenGroupBox = named(new QGroupBox(QStringLiteral("Open"), content), "OpenGroupBox");
    auto* sourceLayout = new QHBoxLayout(OpenGroupBox);
    OpenFileRadioButton =
        named(new QRadioButton(QStringLiteral("File"), OpenGroupBox), "OpenFileRadioButton");
    OpenURLRadioButton = named(new QRadioButton(QStringLiteral("URL"), OpenGroupBox), "OpenURLRadioButton");
    sourceLayout->addWidget(OpenFileRadioButton);
    sourceLayout->addWidget(OpenURLRadioButton);
    sourceLayout->addStretch();

    ZoomToolBarCheckBox =
        named(new QCheckBox(QStringLiteral("Show zoom toolbar"), content), "ZoomToolBarCheckBox");
    Type8SignatureButton = named(new QPushButton(QStringLiteral("NIST Type-8 signature image"), content),
                                 "Type8SignatureButton");
    AboutButton = named(new QPushButton(QStringLiteral("About"), content), "AboutButton");
    ConverterButton = named(new QPushButton(QStringLiteral("Converter"), content), "ConverterButton");
    StartFTPButton = named(new QPushButton(QStringLiteral("Start FTP server"), content), "StartFTPButton");
    CertifyDecodeWSQintoPGMButton = named(new QPushButton(QStringLiteral("1 Decode WSQ into PGM"), content),
                                          "CertifyDecodeWSQintoPGMButton");
    CertifyEncodePGMintoWSQButton = named(new QPushButton(QStringLiteral("2 Encode PGM into WSQ"), content),
                                          "CertifyEncodePGMintoWSQButton");
    NativeFileOpenDialogCheckBox = named(new QCheckBox(QStringLiteral("Use native FileOpen dialog"), content),
                                         "NativeFileOpenDialogCheckBox");
    // Read-only, so the log can be read and copied but not edited. The placeholder shows only
    // while the log is empty.
    FTPLogMemo = named(new QPlainTextEdit(content), "FTPLogMemo");
    FTPLogMemo->setReadOnly(true);
    FTPLogMemo->setPlaceholderText(QStringLiteral("FTP server log"));
    FTPLogMemo->setMinimumHeight(80);

    grid->addWidget(DownloadURLEdit, 0, 0, 1, 2);
    grid->addWidget(OpenButton, 1, 0);
    grid->addWidget(SaveButton, 1, 1);
    grid->addWidget(CopyButton, 2, 0);
    grid->addWidget(PasteButton, 2, 1);
    grid->addWidget(OpenGroupBox, 3, 0);
    grid->addWidget(ZoomToolBarCheckBox, 3, 1);
    grid->addWidget(Type8SignatureButton, 4, 0);
    grid->addWidget(AboutButton, 4, 1);
    grid->addWidget(ConverterButton, 5, 0);
    grid->addWidget(StartFTPButton, 5, 1);
    grid->addWidget(CertifyDecodeWSQintoPGMButton, 6, 0);
    grid->addWidget(CertifyEncodePGMintoWSQButton, 6, 1);
    grid->addWidget(NativeFileOpenDialogCheckBox, 7, 0, 1, 2);
    grid->addWidget(FTPLogMemo, 8, 0, 1, 2);
    grid->setRowStretch(8, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // Qt requires the widget's layout to be set before setWidget is called, or the widget stays
    // invisible. This is why the content is handed over only after it has been filled.
    MenuScrollBox->setWidget(content);
}
