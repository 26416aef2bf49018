// The program's own modeless file and folder picker.  The main window shows it, then polls
// open_dialog_has_finished with its dialog timer and takes open_dialog_file_name_string.
// This is the window with its controls and the caller's fields; browsing comes with the picker's
// own commands.
#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QToolButton;
class QFrame;

class TFileOpenForm : public QWidget {
    Q_OBJECT
  public:
    explicit TFileOpenForm(QWidget* owner);

    // The caller's interface.
    int open_directory_or_open_or_save_file = 1; // 0 choose a folder, 1 open a file, 2 save a file
    QString filters_string;                      // masks separated by ";"
    int open_dialog_has_finished = 0;            // 1 once the user has chosen or cancelled
    QString open_dialog_file_name_string;        // the chosen path; empty after Cancel
    QString selected_file_or_directory_string;   // the directory shown or the item last clicked

    QToolButton* BackSpeedButton = nullptr;
    QToolButton* CutSpeedButton = nullptr;
    QToolButton* CopySpeedButton = nullptr;
    QToolButton* PasteSpeedButton = nullptr;
    QLineEdit* PathEdit = nullptr;
    QListWidget* ListOfFilesAndDirectoriesListBox = nullptr;
    QToolButton* DeleteSpeedButton = nullptr;
    QToolButton* CancelSelectSpeedButton = nullptr;
    QToolButton* OkSelectSpeedButton = nullptr;
    QToolButton* NewFileSpeedButton = nullptr;
    QToolButton* NewFolderSpeedButton = nullptr;
    QFrame* DialogFon = nullptr;
    QFrame* Dialog = nullptr;
    QLabel* DialogTitle = nullptr;
    QLineEdit* DialogEdit = nullptr;
    QLabel* DialogError = nullptr;
    QToolButton* CancelSpeedButton = nullptr;
    QToolButton* CreateSpeedButton = nullptr;

  private:
    void buildToolBars();
    void buildNameDialog();
    // Ends a pick: the caller's timer sees the flag on its next tick.
    void finish(const QString& chosenPath);
};
