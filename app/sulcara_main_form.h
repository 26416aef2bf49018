// The program's one window.  Its components and handlers carry the names the rest of the program
// and its documentation use; the handlers are split over files by area:
//   startup_and_commands.cpp   construction, shutdown, tabs, menus, About, layout on resize
//   build_*.cpp                the widgets of each tab and of the menu bar
//   open_pipeline.cpp          opening a file or address into the current picture
//   save_pipeline.cpp          the save panel and writing the current picture
//   viewer.cpp                 zoom panel, zoom commands, panel dragging, pinch zoom
//   clipboard_and_navigation.cpp  copy, paste, dropped files, previous and next
//   pending_commands.cpp       commands whose work arrives with later parts of the program
#pragma once

#include "panel_drag.h"
#include "picture_pipeline.h"
#include "user_dialogs.h"

#include <QImage>
#include <QMainWindow>
#include <QPointF>
#include <QRectF>
#include <QStringList>

#include <memory>

class DoubleTrackBar;
class ImageView;
class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QMenuBar;
class QNetworkAccessManager;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QShortcut;
class QTabWidget;
class QTimer;
class QToolButton;
class PictureBox;
class TFileOpenForm;
class CertificationPage;
class ConverterPage;
class Type8Page;
struct ViewerGesture;

class TSulcaraMainForm : public QMainWindow {
    Q_OBJECT
  public:
    // dialogs answers every modal question; the real dialogs are used when it is null.
    explicit TSulcaraMainForm(std::unique_ptr<UserDialogs> dialogs = nullptr, QWidget* parent = nullptr);
    ~TSulcaraMainForm() override;

    UserDialogs& dialogs() { return *dialogs_; }

    // ---- Entry points from the host system (command line, file hand-over) ----
    void OnOpenFile(const QString& path);
    void OnOpenURL(const QString& url);
    // Files and addresses from the command line or from a later launch, opened in turn; the window
    // then comes to the front.
    void OpenHandedOverSources(const QStringList& sources);

    // ---- Open pipeline ----
    void OpenImageFromFile(const QString& name, int mode);
    void OpenButtonClick();
    void SetFileFilterOfFileOpenDialog(int kind);
    void WSQOpenSaveDialogTimerTimer();
    void OpenFileRadioButtonClick();
    void OpenURLRadioButtonClick();
    // Return in the address field: with the source on URL, the address is opened as by Open.
    void DownloadURLEditReturnPressed();

    // ---- Save pipeline ----
    void SaveImageToFile(const QString& path, int formatNumber);
    void SaveButtonClick();
    void FileTypeComboBoxChange();
    void OKSaveButtonClick();
    void CancelButtonClick();

    // ---- Viewer and zoom ----
    void ImageFitView();
    void ZoomInSpeedButtonClick();
    void ZoomOutSpeedButtonClick();
    void FitViewSpeedButtonClick();
    void OriginalSizeSpeedButtonClick();
    void ZoomTrackBarChange();
    void ZoomEditKeyDown();
    void MoreLessCornerButtonClick();
    void ZoomToolBarCheckBoxChange();
    void MenuZoomToolbarClick();
    // Mouse moves over the floating panels, with the position in the panel's own coordinates.
    void ZoomPanelMouseMove(Qt::MouseButtons buttons, QPointF position);
    void ChooseFileTypePanelMouseMove(Qt::MouseButtons buttons, QPointF position);
    void OutputImageViewerGesture(const ViewerGesture& event);

    // ---- Clipboard, dropped files, previous and next ----
    void CopyButtonClick();
    void PasteButtonClick();
    void MenuEditClick();
    void DropFiles(const QStringList& fileNames);
    void CollectAllSupportedFilesInCurrentDirectory(const QString& path);
    void PreviousImageSpeedButtonClick();
    void NextImageSpeedButtonClick();

    // ---- Shell: tabs, menus, About, layout ----
    void MenuOpenImageClick();
    void MenuSaveImageClick();
    void MenuExitClick();
    void MenuCopyClick();
    void MenuPasteClick();
    void AboutButtonClick();
    void MenuAboutSulcaraClick();
    void AboutOkButtonClick();
    void MenuFileConverterClick();
    void ConverterButtonClick();
    void MenuNISTType8DataConverterClick();
    void MenuWSQCertificationClick();
    void Type8SignatureButtonClick();
    void NISTType8CloseButtonClick();
    void LabelWebLinkClick();
    void OpenURL(const QString& address);
    void showTabPage(QWidget* page);
    void GetScreenSize();
    void FormResize();
    void FormClose();
    void FormVirtualKeyboardShown(const QRect& keyboardOnScreen);
    void FormVirtualKeyboardHidden();
    void FormFocusChanged();
    void UpdateKBBounds();
    void RestorePosition();

    // ---- Converter (the page does the work) ----
    void InputFileFormatsListBoxChangeCheck(QListWidgetItem* item);
    void OpenInputDirectorySpeedButtonClick();
    void OpenOutputDirectorySpeedButtonClick();
    void StartConversionButtonClick();
    void StopConversionButtonClick();
    // Shows the in-app picker in its folder mode for one of the folder fields (PickerTarget).
    void pickFolder(int target);
    // A converted picture, shown on the "Image" tab while a run goes on.
    void showConvertedPicture(const QString& source, const QImage& picture);

    // ---- NIST Type-8 signature data (the page does the work) ----
    void NISTType8OpenButtonClick();
    void NISTType8SaveButtonClick();

    // ---- Where the open and save dialogs start ----
    // The open dialog: the folder last used, else the user's Pictures or Documents folder.  The
    // save dialog: the current picture's folder when it came from a file, else as for opening.
    QString dialogFolder(bool forSave) const;
    // The folder of a chosen file becomes the one last used (kept between runs).
    void rememberDialogFolder(const QString& chosenPath);
    // Shows the in-app picker for a file (kPickOpenFile or kPickSaveFile) with the given masks; a
    // choice made for the Type-8 page is opened or saved as Type-8 data.
    void pickFile(int mode, const QString& masks, bool forType8);

    // ---- Commands whose work comes with later parts of the program ----
    void CertifyDecodeWSQintoPGMButtonClick();
    void CertifyEncodePGMintoWSQButtonClick();
    void StartFTPButtonClick();

    // ---- Components ----
    QMenuBar* SulcaraMainMenu = nullptr;
    QMenu* MenuFile = nullptr;
    QAction* MenuOpenImage = nullptr;
    QAction* MenuSaveImage = nullptr;
    QAction* MenuExit = nullptr;
    QMenu* MenuEdit = nullptr;
    QAction* MenuCopy = nullptr;
    QAction* MenuPaste = nullptr;
    QMenu* NameView = nullptr;
    QAction* MenuZoomToolbar = nullptr;
    QMenu* MenuTools = nullptr;
    QAction* MenuFileConverter = nullptr;
    QAction* MenuNISTType8DataConverter = nullptr;
    QAction* MenuWSQCertification = nullptr;
    QMenu* MenuHelp = nullptr;
    QAction* MenuAboutSulcara = nullptr;

    QTabWidget* SulcaraTabControl = nullptr;
    QWidget* TabItemMenu = nullptr;
    QWidget* TabItemImage = nullptr;
    QWidget* TabItemConverter = nullptr;
    QWidget* TabItemNISTType8Data = nullptr;
    QWidget* TabItemBrowser = nullptr;
    QWidget* TabItemAbout = nullptr;

    // "Menu" tab
    QScrollArea* MenuScrollBox = nullptr;
    QLineEdit* DownloadURLEdit = nullptr;
    QPushButton* OpenButton = nullptr;
    QPushButton* SaveButton = nullptr;
    QGroupBox* OpenGroupBox = nullptr;
    QRadioButton* OpenFileRadioButton = nullptr;
    QRadioButton* OpenURLRadioButton = nullptr;
    QPushButton* AboutButton = nullptr;
    QCheckBox* ZoomToolBarCheckBox = nullptr;
    QPushButton* CopyButton = nullptr;
    QPushButton* PasteButton = nullptr;
    QPlainTextEdit* FTPLogMemo = nullptr;
    QPushButton* Type8SignatureButton = nullptr;
    QPushButton* ConverterButton = nullptr;
    QPushButton* CertifyDecodeWSQintoPGMButton = nullptr;
    QPushButton* CertifyEncodePGMintoWSQButton = nullptr;
    QCheckBox* NativeFileOpenDialogCheckBox = nullptr;
    QPushButton* StartFTPButton = nullptr;

    // "Image" tab
    ImageView* OutputImageViewer = nullptr;
    QFrame* BottomStatusBar = nullptr;
    QLabel* StatusLabel = nullptr;
    QFrame* ZoomPanel = nullptr;
    QToolButton* PreviousImageSpeedButton = nullptr;
    QToolButton* NextImageSpeedButton = nullptr;
    QToolButton* ZoomInSpeedButton = nullptr;
    QToolButton* ZoomOutSpeedButton = nullptr;
    QToolButton* FitViewSpeedButton = nullptr;
    QToolButton* OriginalSizeSpeedButton = nullptr;
    QCheckBox* ZoomCheckBox = nullptr;
    QLabel* ZoomLabel = nullptr;
    DoubleTrackBar* ZoomTrackBar = nullptr;
    QLineEdit* ZoomEdit = nullptr;
    QToolButton* MoreLessCornerButton = nullptr;
    QFrame* ChooseFileTypePanel = nullptr;
    QLabel* ChooseFileTypeLabel = nullptr;
    QComboBox* FileTypeComboBox = nullptr;
    QLabel* ppiLabel = nullptr;
    QLineEdit* ppiEdit = nullptr;
    QLabel* BitrateLabel = nullptr;
    QLineEdit* BitrateEdit = nullptr;
    QLabel* comment_textLabel = nullptr;
    QLineEdit* comment_textEdit = nullptr;
    QPushButton* OKSaveButton = nullptr;
    QPushButton* CancelButton = nullptr;

    // "Converter" tab (its controls belong to the page) and the progress display over the window
    ConverterPage* Converter = nullptr;
    // The certification runs' window (Tools menu)
    CertificationPage* Certification = nullptr;
    QLabel* ConvertProgressLabel = nullptr;
    QProgressBar* ConvertProgressBar = nullptr;

    // "NIST Type-8 image" tab (its controls belong to the page)
    Type8Page* Type8 = nullptr;

    // "About" tab
    QPushButton* AboutOkButton = nullptr;
    QLabel* AboutProgramDescriptionLabel = nullptr;
    QLabel* LabelWebLink = nullptr;
    PictureBox* CompanyLogoImage = nullptr;
    PictureBox* AboutEyeImage = nullptr;
    QPlainTextEdit* ProgramDescriptionMemo = nullptr;
    QPlainTextEdit* SysInfoMemo = nullptr;

    QTimer* WSQOpenSaveDialogTimer = nullptr;
    QNetworkAccessManager* IdHTTP1 = nullptr;
    TFileOpenForm* FileOpenForm = nullptr;

    // ---- Window state ----
    QRectF KeyboardBounds;
    bool KeyboardOffsetNeeded = false;
    int GestureLastDistance = 0;
    int DeviceKind = 1;
    int ScreenHeight = 0;
    int ScreenWidth = 0;
    QStringList FileMasks;
    int PickerTarget = 0;        // which folder field a folder chosen in the in-app picker goes to
    bool PickerForType8 = false; // the picker's open or save request came from the Type-8 page
    QString CurrentPicturePath;  // the file the current picture was opened from; empty otherwise
    double ZoomFactor = 1.3;
    int ZoomPanelExpanded = 0;
    bool ZoomPanelShown = false;
    PanelDrag panelDrag; // PanelDragging and PanelDragOrigin, shared by both floating panels
    QString FTPRootDirectory;
    QString DownloadURL;

    // Previous / Next
    QStringList DirectoryFiles;
    int DirectoryFileIndex = 0;
    QString CurrentDirectory;
    QString ScannedDirectory;

    // ---- The picture and its working state ----
    QImage CurrentPicture;
    // The buffers of opening and saving (input_data_stream, output_data_stream, width, height,
    // ppi, comment_text, bitrate, input_data_stream2, output_data_stream2, ...).
    sulcara::PictureWorkState pictureWork;

    // The window title without a file.
    static const QString kCaption;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Construction, one piece of the window per function (build_*.cpp).
    void buildMenuBar();
    void buildTabs();
    void buildMenuTab();
    void buildImageTab();
    void buildZoomPanel();
    void buildSavePanel();
    void buildConverterTab();
    void buildAboutTab();
    void buildProgressDisplay();
    void connectCommands();
    void connectViewerCommands();
    void connectSaveCommands();
    void connectPendingCommands();
    void installKeyFilters();
    void runStartupSteps();
    void normaliseTextControls();
    void layOutAboutTab();
    void layOutConverterTab();
    void keepFloatingPanelInView(QWidget* panel);

    // Open pipeline pieces (open_pipeline.cpp).
    bool readSource(const QString& name, bool fromFile);
    bool downloadInto(const QString& address, QByteArray* body);
    void openNistType8(const QString& name);
    void finishOpen(const QString& name, bool fromFile);
    void failOpen(const QString& message);

    // Save pipeline pieces (save_pipeline.cpp).
    void reportSaveFailure(sulcara::FileType type, const sulcara::SaveResult& result);
    void reportSaveFailure(const QString& path, const QString& reason);
    void setSaveCommandsEnabled(bool enabled);
    void setCopyCommandsEnabled(bool enabled);
    void setWsqOptionsVisible(bool visible);

    void setBitmapScale(double scale);
    void startPpiEditAtPictureResolution();
    void moveFloatingPanel(QWidget* panel, QPointF by);

    std::unique_ptr<UserDialogs> dialogs_;
    // What the window showed before an open, given back when the open fails.
    struct ViewBeforeOpen {
        QString title;
        QString status;
        double scale = 1.0;
        bool fitted = false;
    } beforeOpen_;
    bool closed_ = false;
    // The picture whose resolution ppiEdit was last set to; the user's own value stays while the
    // picture does.
    qint64 ppiEditPictureKey_ = 0;
    // The save panel's Return and Escape, and the type list's popup that takes them while open.
    QList<QShortcut*> panelShortcuts_;
    QWidget* typeListPopup_ = nullptr;
};
