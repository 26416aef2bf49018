// Construction of the window with its whole initial state, shutdown, the tab and menu commands,
// the About page and the layout rules applied when the window changes size.
#include "sulcara_main_form.h"

#include "about_text.h"
#include "certification_page.h"
#include "converter_page.h"
#include "double_track_bar.h"
#include "file_open_dialog/file_open_form.h"
#include "file_types.h"
#include "ftp_page.h"
#include "image_view.h"
#include "key_filters.h"
#include "number_text.h"
#include "type8_page.h"
#include "wsq.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QInputMethod>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <cstdlib>

// The first part of every window title; open adds " - " and a waiting text or the name after it.
const QString TSulcaraMainForm::kCaption = QStringLiteral("Veltrano Sulcara");

namespace {
// The window's starting size in logical pixels, before it is centred on the primary screen's free
// area.
constexpr int kDesignWidth = 640;
constexpr int kDesignHeight = 480;
// A pixel size rather than a point size, so the text matches the fixed pixel heights given to the
// same controls.
constexpr int kTextControlFontSize = 12;
// How often the picker timer checks whether the in-app file picker has finished.
constexpr int kDialogTimerIntervalMs = 10;

// Hides the tab without removing it, so the page keeps its index and can be shown again.
void setTabShown(QTabWidget* tabs, QWidget* page, bool shown) {
    tabs->setTabVisible(tabs->indexOf(page), shown);
}

// The size given to a label, push button or radio button, with its font size, at start-up.
void normaliseTextControl(QWidget* control, int fixedHeight) {
    QFont font = control->font();
    font.setPixelSize(kTextControlFontSize);
    control->setFont(font);
    control->setFixedHeight(fixedHeight);
}
} // namespace

TSulcaraMainForm::TSulcaraMainForm(std::unique_ptr<UserDialogs> dialogs, QWidget* parent)
    : QMainWindow(parent), dialogs_(dialogs ? std::move(dialogs) : std::make_unique<WidgetUserDialogs>()) {
    setObjectName(QStringLiteral("SulcaraMainForm"));
    setWindowTitle(kCaption);
    buildMenuBar();
    buildTabs();
    // The timer is only started by pickFile, and each timeout checks the picker for a finished
    // choice.
    WSQOpenSaveDialogTimer = new QTimer(this);
    WSQOpenSaveDialogTimer->setObjectName(QStringLiteral("WSQOpenSaveDialogTimer"));
    WSQOpenSaveDialogTimer->setInterval(kDialogTimerIntervalMs);
    IdHTTP1 = new QNetworkAccessManager(this);
    IdHTTP1->setObjectName(QStringLiteral("IdHTTP1"));

    resize(kDesignWidth, kDesignHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Moves the window's own centre onto the centre of the screen's free area; with no primary
        // screen the window stays where it was placed.
        move(screen->availableGeometry().center() - rect().center());
    }
    // State is set before anything is connected, so the check boxes, the combo box and the track
    // bar changed in the start-up steps call no slot.
    runStartupSteps();
    connectCommands();
}

TSulcaraMainForm::~TSulcaraMainForm() {
    // Closing the window and then destroying it both reach FormClose, which runs its steps only
    // once.
    FormClose();
}

void TSulcaraMainForm::runStartupSteps() {
    KeyboardBounds = QRectF();
    DeviceKind = 1;
    // Zero until GetScreenSize below reads the real size.
    ScreenHeight = ScreenWidth = 0;
    // The folder the FTP server serves; the settings' folder replaces it when the server starts.
    FTPRootDirectory = QDir::homePath() + QStringLiteral("/FTP/");
    MenuExit->setText(QStringLiteral("Quit"));
    NativeFileOpenDialogCheckBox->setChecked(false);
    NativeFileOpenDialogCheckBox->show();
    OpenFileRadioButton->setChecked(true);
    DownloadURL.clear();

    setTabShown(SulcaraTabControl, TabItemBrowser, false);
    setTabShown(SulcaraTabControl, TabItemNISTType8Data, false);
    ConvertProgressLabel->hide();
    ConvertProgressBar->hide();
    NativeFileOpenDialogCheckBox->show();
    NativeFileOpenDialogCheckBox->setChecked(true);
    CopyButton->show();
    PasteButton->show();
    SaveButton->show();
    // Starting positions of the two floating panels within their parent.
    ZoomPanel->move(450, 190);
    ChooseFileTypePanel->move(0, 0);
    setSaveCommandsEnabled(false);
    setCopyCommandsEnabled(false);
    DeviceKind = 1; // a desktop; tablets and phones would get 2 and 3
    // Must come before layOutAboutTab and layOutConverterTab at the end, which size their contents
    // from ScreenWidth and ScreenHeight.
    GetScreenSize();

    AboutProgramDescriptionLabel->setText(kProgramTitle);
    LabelWebLink->setText(kMakerWebAddress);
    ProgramDescriptionMemo->clear();
    ProgramDescriptionMemo->setPlainText(programDescriptionLines().join(QLatin1Char('\n')));
    SysInfoMemo->appendPlainText(operatingSystemLine());

    Type8->reset();

    CurrentDirectory.clear();
    ScannedDirectory.clear();
    FileMasks.clear();
    DirectoryFiles.clear();

    // The zoom toolbar starts shown, with the menu entry and the check box agreeing with it.
    MenuZoomToolbar->setChecked(true);
    ZoomToolBarCheckBox->setChecked(true);
    ZoomPanel->setVisible(MenuZoomToolbar->isChecked());
    // The step of one zoom in or out, shown as "1.3" in the user's number format, on a slider from
    // 1 to 2 in steps of 0.05.
    ZoomFactor = 1.3;
    ZoomEdit->setText(floatText(ZoomFactor));
    ZoomTrackBar->setRange(1.0, 2.0, 0.05);
    ZoomTrackBar->setDoubleValue(ZoomFactor);
    ZoomEdit->setEnabled(false);
    ZoomCheckBox->hide();
    // Marked expanded first, so that MoreLessCornerButtonClick starts from the expanded state.
    ZoomPanelExpanded = 1;
    MoreLessCornerButtonClick(); // to the short form

    // Read after the zoom panel's visibility is set above; the save panel uses it to hide the zoom
    // panel and bring it back.
    ZoomPanelShown = !ZoomPanel->isHidden();
    panelDrag = PanelDrag{};

    // The picker, certification and FTP pages start hidden; the picker timer reads FileOpenForm's
    // fields once it is started.
    FileOpenForm = new TFileOpenForm(this, dialogs());
    FileOpenForm->hide();
    PickerTarget = kPickerTargetInput;
    Certification = new CertificationPage(*this);
    Certification->hide();
    Ftp = new FtpPage(*this);
    Ftp->hide();
    CurrentPicture = QImage();

    // The codec's stream adapters and the picture state start empty; each open fills the source
    // bytes again through readSource or takeSource.
    WSQ_reset_stream_adapters();
    pictureWork = sulcara::PictureWorkState();
    GestureLastDistance = 0;

    FileTypeComboBox->clear();
    // The validators bound typed and pasted text to the same character sets the key filters use,
    // for example "[0123456789]*" for the resolution. The one-separator and length rules of the
    // bit rate are left to the key filter.
    ppiEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[%1]*").arg(QLatin1String(kPpiCharacters))), ppiEdit));
    BitrateEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[%1]*").arg(QLatin1String(kBitrateCharacters))), BitrateEdit));
    setWsqOptionsVisible(true);
    ChooseFileTypePanel->hide();

    // Rows are added in table order, so row n of the box is entry n of fileTypeTable, as
    // OKSaveButtonClick expects.
    for (const sulcara::FileTypeRow& row : sulcara::fileTypeTable())
        FileTypeComboBox->addItem(QLatin1String(row.description));
    FileMasks = sulcara::allSearchMasks(); // folder navigation finds scan.tiff as well as scan.tif
    FileTypeComboBox->setCurrentIndex(0);

    Converter->reset();

    // Nothing is kept there; a folder that cannot be made is no reason not to start.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));

    // Runs after all pages and panels exist, so their labels and buttons get the same font and
    // height.
    normaliseTextControls();
    for (QWidget* hidden : std::initializer_list<QWidget*>{NativeFileOpenDialogCheckBox, ConverterButton,
                                                           CertifyDecodeWSQintoPGMButton,
                                                           CertifyEncodePGMintoWSQButton, StartFTPButton}) {
        hidden->hide();
    }
    // The window opens on the menu tab; the two layouts that follow use the size read by
    // GetScreenSize.
    SulcaraTabControl->setCurrentWidget(TabItemMenu);
    layOutAboutTab();
    layOutConverterTab();
}

// Labels (except a percentage), push buttons and radio buttons of the window get one size of text.
void TSulcaraMainForm::normaliseTextControls() {
    // findChildren also returns widgets inside hidden pages and panels. Only those whose top-level
    // window is this one are changed, so a child window keeps its own sizes.
    const auto ownedByThisWindow = [this](QWidget* widget) { return widget->window() == this; };
    for (QLabel* label : findChildren<QLabel*>()) {
        // A text containing "%" keeps its font and height, such as a percentage readout.
        if (ownedByThisWindow(label) && !label->text().contains(QLatin1Char('%')))
            normaliseTextControl(label, 20);
    }
    for (QPushButton* button : findChildren<QPushButton*>()) {
        if (ownedByThisWindow(button)) normaliseTextControl(button, 40);
    }
    for (QRadioButton* radio : findChildren<QRadioButton*>()) {
        if (ownedByThisWindow(radio)) normaliseTextControl(radio, 20);
    }
}

void TSulcaraMainForm::connectCommands() {
    connect(MenuOpenImage, &QAction::triggered, this, &TSulcaraMainForm::MenuOpenImageClick);
    connect(MenuSaveImage, &QAction::triggered, this, &TSulcaraMainForm::MenuSaveImageClick);
    connect(MenuExit, &QAction::triggered, this, &TSulcaraMainForm::MenuExitClick);
    connect(MenuCopy, &QAction::triggered, this, &TSulcaraMainForm::MenuCopyClick);
    connect(MenuPaste, &QAction::triggered, this, &TSulcaraMainForm::MenuPasteClick);
    connect(MenuEdit, &QMenu::aboutToShow, this, &TSulcaraMainForm::MenuEditClick);
    // Paste also has a shortcut, which works only while the entry is enabled: a clipboard that
    // fills after the menu was last opened must not leave the shortcut dead.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, &TSulcaraMainForm::MenuEditClick);
    connect(MenuZoomToolbar, &QAction::triggered, this, &TSulcaraMainForm::MenuZoomToolbarClick);
    connect(MenuFileConverter, &QAction::triggered, this, &TSulcaraMainForm::MenuFileConverterClick);
    connect(MenuNISTType8DataConverter, &QAction::triggered, this,
            &TSulcaraMainForm::MenuNISTType8DataConverterClick);
    connect(MenuWSQCertification, &QAction::triggered, this, &TSulcaraMainForm::MenuWSQCertificationClick);
    connect(CertifyDecodeWSQintoPGMButton, &QPushButton::clicked, this,
            &TSulcaraMainForm::CertifyDecodeWSQintoPGMButtonClick);
    connect(CertifyEncodePGMintoWSQButton, &QPushButton::clicked, this,
            &TSulcaraMainForm::CertifyEncodePGMintoWSQButtonClick);
    connect(MenuAboutSulcara, &QAction::triggered, this, &TSulcaraMainForm::MenuAboutSulcaraClick);

    connect(OpenButton, &QPushButton::clicked, this, &TSulcaraMainForm::OpenButtonClick);
    connect(SaveButton, &QPushButton::clicked, this, &TSulcaraMainForm::SaveButtonClick);
    connect(CopyButton, &QPushButton::clicked, this, &TSulcaraMainForm::CopyButtonClick);
    connect(PasteButton, &QPushButton::clicked, this, &TSulcaraMainForm::PasteButtonClick);
    connect(OpenFileRadioButton, &QRadioButton::clicked, this, &TSulcaraMainForm::OpenFileRadioButtonClick);
    connect(OpenURLRadioButton, &QRadioButton::clicked, this, &TSulcaraMainForm::OpenURLRadioButtonClick);
    connect(DownloadURLEdit, &QLineEdit::returnPressed, this,
            &TSulcaraMainForm::DownloadURLEditReturnPressed);
    connect(AboutButton, &QPushButton::clicked, this, &TSulcaraMainForm::AboutButtonClick);
    connect(AboutOkButton, &QPushButton::clicked, this, &TSulcaraMainForm::AboutOkButtonClick);
    connect(ConverterButton, &QPushButton::clicked, this, &TSulcaraMainForm::ConverterButtonClick);
    connect(Type8SignatureButton, &QPushButton::clicked, this, &TSulcaraMainForm::Type8SignatureButtonClick);
    connect(Type8->NISTType8CloseButton, &QPushButton::clicked, this,
            &TSulcaraMainForm::NISTType8CloseButtonClick);
    connect(WSQOpenSaveDialogTimer, &QTimer::timeout, this, &TSulcaraMainForm::WSQOpenSaveDialogTimerTimer);

    // Only focus moves inside this window recheck the keyboard overlap; focus that goes to another
    // window, or to nothing, is ignored.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now != nullptr && now->window() == this) FormFocusChanged();
    });
    QInputMethod* inputMethod = QGuiApplication::inputMethod();
    connect(inputMethod, &QInputMethod::visibleChanged, this, [this, inputMethod] {
        // A hidden keyboard clears the bounds and undoes any shift of the converter page.
        if (!inputMethod->isVisible()) return FormVirtualKeyboardHidden();
        // The rectangle is used as window coordinates: it is mapped to the screen here and back to
        // the window in FormVirtualKeyboardShown.
        const QRectF inWindow = inputMethod->keyboardRectangle();
        FormVirtualKeyboardShown(QRect(mapToGlobal(inWindow.topLeft().toPoint()), inWindow.size().toSize()));
    });

    connectViewerCommands();
    connectSaveCommands();
    connectFtpCommands();
    installKeyFilters();
    // The three drop targets accept drops and have this window as their event filter, so drags
    // over the menu, the tabs and the picture all reach this window's eventFilter.
    for (QWidget* dropTarget : {MenuScrollBox->viewport(), static_cast<QWidget*>(SulcaraTabControl),
                                OutputImageViewer->viewport()}) {
        dropTarget->setAcceptDrops(true);
        dropTarget->installEventFilter(this);
    }
    // The Image tab's page is filtered too, but takes no drops.
    TabItemImage->installEventFilter(this);
}

// ---- Shutdown ----

void TSulcaraMainForm::closeEvent(QCloseEvent* event) {
    // Shutdown runs before the base class handles the close, while every page still exists.
    FormClose();
    QMainWindow::closeEvent(event);
}

void TSulcaraMainForm::FormClose() {
    // Both closing and the destructor call this; the flag makes the second call do nothing.
    if (closed_) return;
    closed_ = true;
    // The timer stops first, so no picker result is handled during shutdown.
    WSQOpenSaveDialogTimer->stop();
    FileOpenForm->hide();
    // Runs are stopped: files being written are finished, no file is left half-written.
    Converter->stopAndWait();
    Certification->stopAndWait();
    Certification->hide();
    // Every connection is closed; an upload in progress leaves nothing behind.
    Ftp->stop();
    // Nothing is saved: the program keeps no settings between runs.
}

// ---- Tabs and menus ----

void TSulcaraMainForm::showTabPage(QWidget* page) {
    SulcaraTabControl->setCurrentWidget(page);
}

void TSulcaraMainForm::MenuOpenImageClick() {
    OpenButtonClick();
}
void TSulcaraMainForm::MenuSaveImageClick() {
    SaveButtonClick();
}
void TSulcaraMainForm::MenuExitClick() {
    close();
}
void TSulcaraMainForm::MenuCopyClick() {
    CopyButtonClick();
}
void TSulcaraMainForm::MenuPasteClick() {
    PasteButtonClick();
}
void TSulcaraMainForm::AboutButtonClick() {
    showTabPage(TabItemAbout);
}
void TSulcaraMainForm::MenuAboutSulcaraClick() {
    showTabPage(TabItemAbout);
}
void TSulcaraMainForm::AboutOkButtonClick() {
    showTabPage(TabItemImage);
}
void TSulcaraMainForm::MenuFileConverterClick() {
    showTabPage(TabItemConverter);
}
void TSulcaraMainForm::ConverterButtonClick() {
    showTabPage(TabItemConverter);
}

void TSulcaraMainForm::MenuNISTType8DataConverterClick() {
    // The Type-8 tab stays hidden until asked for; it is shown, then made current.
    setTabShown(SulcaraTabControl, TabItemNISTType8Data, true);
    showTabPage(TabItemNISTType8Data);
}

void TSulcaraMainForm::Type8SignatureButtonClick() {
    MenuNISTType8DataConverterClick();
}

void TSulcaraMainForm::NISTType8CloseButtonClick() {
    showTabPage(TabItemImage);
    // The Image tab is made current first, so another tab is current when the Type-8 tab hides.
    setTabShown(SulcaraTabControl, TabItemNISTType8Data, false);
}

void TSulcaraMainForm::LabelWebLinkClick() {
    OpenURL(kMakerWebAddress);
}

void TSulcaraMainForm::OpenURL(const QString& address) {
    // Hands the address to the desktop's default handler; a failure to open it is not reported.
    QDesktopServices::openUrl(QUrl(address));
}

void TSulcaraMainForm::OpenFileRadioButtonClick() {
    // In file mode the typed address is kept in DownloadURL and the field is emptied; switching
    // back restores it with the cursor at the end and nothing selected.
    DownloadURL = DownloadURLEdit->text();
    DownloadURLEdit->clear();
}

void TSulcaraMainForm::OpenURLRadioButtonClick() {
    DownloadURLEdit->setText(DownloadURL);
    DownloadURLEdit->end(false);
}

void TSulcaraMainForm::DownloadURLEditReturnPressed() {
    // Return opens only in address mode and only with a non-blank address; OpenButtonClick then
    // reads the field again.
    if (OpenURLRadioButton->isChecked() && !DownloadURLEdit->text().trimmed().isEmpty()) OpenButtonClick();
}

// ---- Layout ----

void TSulcaraMainForm::GetScreenSize() {
    // On a desktop (DeviceKind 1, as start-up sets) the size used is the window's own. Other kinds
    // take the screen's size, or the window's when the window has no screen.
    if (DeviceKind == 1) {
        ScreenHeight = size().height();
        ScreenWidth = size().width();
        return;
    }
    const QScreen* screen = this->screen();
    ScreenHeight = screen ? screen->size().height() : size().height();
    ScreenWidth = screen ? screen->size().width() : size().width();
}

void TSulcaraMainForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TSulcaraMainForm::FormResize() {
    GetScreenSize();
    QWidget* active = SulcaraTabControl->currentWidget();
    // The picture is refitted only while the Image tab is current.
    if (active == TabItemImage)
        ImageFitView();
    else if (active == TabItemMenu)
        MenuScrollBox->widget()->updateGeometry();
    else if (active == TabItemConverter)
        layOutConverterTab();
    layOutAboutTab();
    layOutConverterTab();
    // The progress label and bar span the width less 8 pixels on each side, at 72 and 48 pixels
    // above the bottom; std::max keeps a very narrow window from giving a negative width. At
    // 640×480 the label is at (8,408), 624×20.
    ConvertProgressLabel->setGeometry(8, size().height() - 72, std::max(0, size().width() - 16), 20);
    ConvertProgressBar->setGeometry(8, size().height() - 48, std::max(0, size().width() - 16), 24);
}

void TSulcaraMainForm::layOutAboutTab() {
    // The description memo keeps its top-left corner and reaches 20 pixels from the right and 170
    // from the bottom; at 640×480 with the memo at (10,60) it becomes 610×250. The system-info
    // memo is 50 high, 150 above the bottom, with the same right margin.
    const QRect memo = ProgramDescriptionMemo->geometry();
    ProgramDescriptionMemo->resize(std::max(0, ScreenWidth - memo.left() - 20),
                                   std::max(0, ScreenHeight - memo.top() - 170));
    SysInfoMemo->setGeometry(SysInfoMemo->x(), ScreenHeight - 150,
                             std::max(0, ScreenWidth - SysInfoMemo->x() - 20), 50);
}

// The converter's page content grows downwards while an on-screen keyboard covers the focused
// field, so that it can scroll far enough.
void TSulcaraMainForm::layOutConverterTab() {
    int minimumHeight = 0;
    // With no shift, or with bounds whose top is 0, the minimum stays 0. Example: a central widget
    // 400 high and a keyboard top at 250 give 550, so the page is 150 taller than the view, the
    // height the keyboard covers.
    if (KeyboardOffsetNeeded && KeyboardBounds.top() > 0)
        minimumHeight = static_cast<int>(2 * centralWidget()->height() - KeyboardBounds.top());
    Converter->layOut(ScreenWidth, minimumHeight);
}

// ---- On-screen keyboard: only the converter page is shifted ----

void TSulcaraMainForm::FormVirtualKeyboardShown(const QRect& keyboardOnScreen) {
    const QPointF topLeft = mapFromGlobal(keyboardOnScreen.topLeft());
    // Adding (1,1) turns the last pixel of the keyboard rectangle into its outer corner, so the
    // mapped rectangle keeps the keyboard's full size.
    const QPointF bottomRight = mapFromGlobal(keyboardOnScreen.bottomRight() + QPoint(1, 1));
    // normalized keeps the width and height positive whatever the mapping did to the corners.
    KeyboardBounds = QRectF(topLeft, bottomRight).normalized();
    UpdateKBBounds();
}

void TSulcaraMainForm::FormVirtualKeyboardHidden() {
    // With no keyboard the bounds are emptied, and the converter page goes back to the top with
    // its extra height dropped.
    KeyboardBounds = QRectF();
    KeyboardOffsetNeeded = false;
    RestorePosition();
}

void TSulcaraMainForm::FormFocusChanged() {
    UpdateKBBounds();
}

void TSulcaraMainForm::UpdateKBBounds() {
    // Kept so the end of the method can tell whether a shift is being undone.
    const bool wasShifted = KeyboardOffsetNeeded;
    KeyboardOffsetNeeded = false;
    QWidget* focused = QApplication::focusWidget();
    // A focus outside this window, or empty bounds (no keyboard), leaves no shift.
    if (focused != nullptr && focused->window() == this && !KeyboardBounds.isEmpty()) {
        // The converter box's scroll offsets are added to the focused control's place in the
        // window before it is compared with the keyboard.
        const QPoint scroll(Converter->ConverterScrollBox->horizontalScrollBar()->value(),
                            Converter->ConverterScrollBox->verticalScrollBar()->value());
        const QRectF control =
            QRectF(focused->mapTo(this, QPoint(0, 0)), QSizeF(focused->size())).translated(scroll);
        // Strict comparisons: a control that only touches the keyboard's edge does not count as
        // covered.
        const bool overlaps =
            control.left() < KeyboardBounds.right() && control.right() > KeyboardBounds.left() &&
            control.top() < KeyboardBounds.bottom() && control.bottom() > KeyboardBounds.top();
        if (overlaps && control.bottom() > KeyboardBounds.top()) {
            KeyboardOffsetNeeded = true;
            layOutConverterTab();
            // Lets the taller page take its new size first, so the scroll bar's range is large
            // enough for the value set next.
            QCoreApplication::processEvents();
            // The page scrolls by the part of the control below the keyboard's top: a control
            // bottom at 320 with a keyboard top at 250 scrolls by 70.
            Converter->ConverterScrollBox->verticalScrollBar()->setValue(
                static_cast<int>(control.bottom() - KeyboardBounds.top()));
        }
    }
    // Only undo a shift that the keyboard caused: an ordinary focus change keeps the user's scrolling.
    if (!KeyboardOffsetNeeded && wasShifted) RestorePosition();
}

void TSulcaraMainForm::RestorePosition() {
    // Scrolls to the top, then lays the page out again; with KeyboardOffsetNeeded false the page
    // loses its extra height.
    Converter->ConverterScrollBox->verticalScrollBar()->setValue(0);
    layOutConverterTab();
}
