// The program's own modeless file and folder picker.  A caller sets filters_string and the mode,
// shows the picker, then polls open_dialog_has_finished (the main window does so with its dialog
// timer), takes open_dialog_file_name_string, hides the picker and sets the flag back to 0.
//
// The picker browses from the user's Documents folder: sub-folders first, sorted without regard
// to case, then the files that match the masks.  The current directory, the selection and the
// list stay as they are between uses.
#pragma once

#include <QFont>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <QWidget>

class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QToolButton;
class UserDialogs;

// What the caller asks for (open_directory_or_open_or_save_file).
enum PickerMode : int { kPickDirectory = 0, kPickOpenFile = 1, kPickSaveFile = 2 };

// What the current path is (selected_file_or_directory_int).
enum PickerSelection : int { kNothingSelected = -1, kFolderSelected = 0, kFileSelected = 1 };

class TFileOpenForm : public QWidget {
    Q_OBJECT
  public:
    // Failures (a folder that cannot be read, a file that cannot be created) are told through
    // `dialogs`, which must outlive the picker.
    TFileOpenForm(QWidget* owner, UserDialogs& dialogs);

    // The caller's interface.
    int open_directory_or_open_or_save_file = kPickOpenFile;
    QString filters_string;               // masks separated by ";", e.g. "*.wsq;*.png"
    int open_dialog_has_finished = 0;     // 1 once the user has chosen or cancelled
    QString open_dialog_file_name_string; // the chosen path; empty after Cancel
    // The current path: the directory shown, or the item last clicked.
    QString selected_file_or_directory_string;
    int selected_file_or_directory_int = kNothingSelected; // what the current path is

    // Where a list item keeps its full path and its kind, "folder" or "file".
    static constexpr int kPathRole = Qt::UserRole;
    static constexpr int kKindRole = Qt::UserRole + 1;
    static constexpr int kItemHeight = 30;
    static constexpr int kItemFontPixels = 15;

    QWidget* ToolBar1 = nullptr;
    QToolButton* BackSpeedButton = nullptr;
    QToolButton* CutSpeedButton = nullptr;
    QToolButton* CopySpeedButton = nullptr;
    QToolButton* PasteSpeedButton = nullptr;
    QLineEdit* PathEdit = nullptr;
    QListWidget* ListOfFilesAndDirectoriesListBox = nullptr;
    QWidget* ToolBar3 = nullptr;
    QToolButton* DeleteSpeedButton = nullptr;
    QToolButton* CancelSelectSpeedButton = nullptr;
    QToolButton* OkSelectSpeedButton = nullptr;
    QToolButton* NewFileSpeedButton = nullptr;
    QToolButton* NewFolderSpeedButton = nullptr;
    QFrame* DialogFon = nullptr; // half-transparent cover behind the name dialog
    QFrame* Dialog = nullptr;    // the name dialog
    QLabel* DialogTitle = nullptr;
    QLineEdit* DialogEdit = nullptr;
    QLabel* DialogError = nullptr;
    QToolButton* CancelSpeedButton = nullptr;
    QToolButton* CreateSpeedButton = nullptr;

    // Enabled and Visible of the Delete, Paste, Copy, Cut, New file and New folder buttons.
    void OnOffButton(bool deleteOn, bool pasteOn, bool copyOn, bool cutOn, bool newFileOn, bool newFolderOn);
    // The current path becomes the user's Documents folder (the list is not rebuilt).
    void ResetPath();
    // Lists path when it is a directory: PathEdit shows it, its folders come first, then (except
    // at "/") its files that match filters_string; `clear` empties the list first.  A path that is
    // no directory changes nothing.  A directory that cannot be read is reported, changes nothing
    // and gives false.
    bool GetListOfFilesAndDirectories(const QString& path, bool clear);
    // The full paths of the files in path whose names match one of the ";"-separated masks, in
    // the order the file system gives them.  False with the reason when path cannot be read.
    static bool FilteredGetFiles(const QString& path, const QString& masks, QStringList* paths,
                                 QString* reason);
    // Appends one item per path; kind is "folder" or "file".
    void AddListItem(const QStringList& paths, const QString& kind);
    // True when name holds one of \ / : * ? " < > | ~.
    static bool CheckName(const QString& name);
    // Negative, zero or positive: the two texts compared character by character once both are
    // lower-cased for the current locale.
    static int CompareLowerStr(const QString& a, const QString& b);

    // The window's event handlers.
    void FormShow(); // centres the window on its screen
    // A released key: the hardware Back key goes back a folder or, over the name dialog, closes
    // it; Enter confirms the name dialog.  True when the picker took the key.
    bool FormKeyUp(int key);
    void ListOfFilesAndDirectoriesListBoxItemClick(QListWidgetItem* item);
    void ListOfFilesAndDirectoriesListBoxDblClick();
    void OkSelectSpeedButtonClick();
    void CancelSelectSpeedButtonClick();
    void BackSpeedButtonClick();
    void NewFileSpeedButtonClick();
    void DialogEditChangeTracking();
    void CreateSpeedButtonClick();
    void CancelSpeedButtonClick();

  protected:
    void showEvent(QShowEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The current path, its kind and the list's selection, put back when an action fails.
    struct Selection {
        QString path;
        int kind = kNothingSelected;
        int row = -1;
    };
    Selection currentSelection() const;
    void restore(const Selection& before);

    void buildToolBars();
    void buildNameDialog();
    void connectHandlers();
    void placeNameDialog();
    // Enters a folder or finishes with a file, as a double click or OK does; false when a folder
    // could not be read.
    bool SelectFileOrDirectory();
    // Ends a pick: the caller's timer sees the flag on its next tick.
    void finish(const QString& chosenPath);
    // Creates an empty file that did not exist; false with the reason otherwise.
    static bool createEmptyFile(const QString& path, QString* reason);

    UserDialogs& dialogs_;
    QString dialogPurpose_;              // what the name dialog is open for: "CreateFile"
    bool listChangedSincePress_ = false; // the list was rebuilt or lost an item since the last press
    QFont itemFont_;
    QIcon folderIcon_;
};
