/*
 * Runs the picker. The constructor builds the controls, connects clicks, the list's double clicks
 * and the name field's key releases to the handlers, and then lists the Documents folder. In open
 * and save modes a click on a folder item rebuilds the list from that folder, while a click on a
 * file only changes the OK button's label. Every handler reads and writes the current path and its
 * kind in selected_file_or_directory_string and selected_file_or_directory_int. Item clicks and
 * Back take a Selection first and put it back when a folder cannot be read. A pick ends in finish,
 * which only sets the result fields that the caller polls.
 */
#include "file_open_form.h"

#include "drawn_pictures.h"
#include "folder_listing.h"
#include "user_dialogs.h"

#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMouseEvent>
#include <QScreen>
#include <QStandardPaths>
#include <QToolButton>

#include <algorithm>

namespace {
// These are the kinds stored under kKindRole. ItemClick maps them back to kFolderSelected and
// kFileSelected, and maps any other text to kNothingSelected.
const QString kFolderKind = QStringLiteral("folder");
const QString kFileKind = QStringLiteral("file");
// dialogPurpose_ is compared with this, so Create acts only when New file opened the name dialog.
const QString kCreateFilePurpose = QStringLiteral("CreateFile");
// At this path the list leaves out files, and here the hardware Back key no longer goes up.
const QString kRoot = QStringLiteral("/");

// The key code of a device's hardware Back key.
constexpr int kHardwareBackKey = Qt::Key_Back;

// Builds three lines for the message box: what failed, the path, and the reason the file system
// gave.
QString failure(const char* what, const QString& path, const QString& reason) {
    return QLatin1String(what) + QLatin1Char('\n') + path + QLatin1Char('\n') + reason;
}
} // namespace

// The controls must exist before connectHandlers and the first listing use them, so the build
// steps come first.
TFileOpenForm::TFileOpenForm(QWidget* owner, UserDialogs& dialogs)
    : QWidget(owner, Qt::Window), dialogs_(dialogs), folderIcon_(drawn::folderIcon()) {
    setObjectName(QStringLiteral("FileOpenForm"));
    setWindowTitle(QStringLiteral("File Open Dialog"));
    resize(420, 560);
    itemFont_ = font();
    // A fixed pixel size keeps item text fitting the fixed kItemHeight rows set in AddListItem.
    itemFont_.setPixelSize(kItemFontPixels);
    buildToolBars();
    buildNameDialog();
    connectHandlers();

    // FormCreate
    selected_file_or_directory_int = kNothingSelected;
    // Open-file mode is the starting mode, and no pick has finished yet.
    open_directory_or_open_or_save_file = kPickOpenFile;
    open_dialog_has_finished = 0;
    open_dialog_file_name_string.clear();
    // ResetPath does not list, so the listing below is what fills the list with the Documents
    // folder.
    ResetPath();
    GetListOfFilesAndDirectories(selected_file_or_directory_string, true);
}

void TFileOpenForm::connectHandlers() {
    QListWidget* list = ListOfFilesAndDirectoriesListBox;
    connect(list, &QListWidget::itemClicked, this, &TFileOpenForm::ListOfFilesAndDirectoriesListBoxItemClick);
    connect(list, &QListWidget::itemDoubleClicked, this,
            [this] { ListOfFilesAndDirectoriesListBoxDblClick(); });
    // A double click whose first click changed the list is taken before the list sees it.
    list->viewport()->installEventFilter(this);
    // OK and Cancel in the bottom bar end a pick, while Back and New file act inside the picker.
    connect(OkSelectSpeedButton, &QToolButton::clicked, this, &TFileOpenForm::OkSelectSpeedButtonClick);
    connect(CancelSelectSpeedButton, &QToolButton::clicked, this,
            &TFileOpenForm::CancelSelectSpeedButtonClick);
    connect(BackSpeedButton, &QToolButton::clicked, this, &TFileOpenForm::BackSpeedButtonClick);
    connect(NewFileSpeedButton, &QToolButton::clicked, this, &TFileOpenForm::NewFileSpeedButtonClick);
    // The name field keeps its key releases to itself; Enter and Back there belong to the dialog.
    DialogEdit->installEventFilter(this);
    connect(DialogEdit, &QLineEdit::textChanged, this, &TFileOpenForm::DialogEditChangeTracking);
    connect(CreateSpeedButton, &QToolButton::clicked, this, &TFileOpenForm::CreateSpeedButtonClick);
    connect(CancelSpeedButton, &QToolButton::clicked, this, &TFileOpenForm::CancelSpeedButtonClick);
}

// Each button is enabled and shown together, so a command switched off disappears instead of
// turning grey.
void TFileOpenForm::OnOffButton(bool deleteOn, bool pasteOn, bool copyOn, bool cutOn, bool newFileOn,
                                bool newFolderOn) {
    const std::pair<QToolButton*, bool> buttons[] = {
        {DeleteSpeedButton, deleteOn}, {PasteSpeedButton, pasteOn},     {CopySpeedButton, copyOn},
        {CutSpeedButton, cutOn},       {NewFileSpeedButton, newFileOn}, {NewFolderSpeedButton, newFolderOn}};
    for (const auto& [button, on] : buttons) {
        button->setEnabled(on);
        button->setVisible(on);
    }
}

void TFileOpenForm::ResetPath() {
    selected_file_or_directory_string = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

bool TFileOpenForm::GetListOfFilesAndDirectories(const QString& path, bool clear) {
    // A path that is not a directory counts as success, so callers restore nothing and the list
    // stays as it was.
    if (!QFileInfo(path).isDir()) return true;
    picker::FolderEntries entries;
    QString reason;
    // The folder is read before anything is touched, so an unreadable folder leaves PathEdit and
    // the items unchanged.
    if (!picker::readFolder(path, &entries, &reason)) {
        dialogs_.showMessage(this, failure("Error: unable to read folder.", path, reason));
        return false;
    }
    PathEdit->setText(path);
    // Moves the cursor to the end without selecting, so the deepest part of a long path stays in
    // view.
    PathEdit->end(false);
    // The sort is stable, so names that differ only in case, such as "Data" and "data", keep the
    // order the file system gave them.
    std::stable_sort(entries.folders.begin(), entries.folders.end(),
                     [](const QString& a, const QString& b) { return CompareLowerStr(a, b) < 0; });
    // With clear false the new items are appended after the existing ones.
    if (clear) ListOfFilesAndDirectoriesListBox->clear();
    AddListItem(entries.folders, kFolderKind);
    // The root holds system files only; it is offered as a way through to its folders.
    if (path != kRoot)
        AddListItem(picker::keepMatching(entries.files, picker::splitMasks(filters_string)), kFileKind);
    ListOfFilesAndDirectoriesListBox->clearSelection();
    // Marks the list as rebuilt, so the second click of a double click goes to eventFilter instead
    // of the list.
    listChangedSincePress_ = true;
    return true;
}

// This is static and leaves the list alone: it reads and matches masks the same way as the
// listing, but does not sort and has no rule for the root.
bool TFileOpenForm::FilteredGetFiles(const QString& path, const QString& masks, QStringList* paths,
                                     QString* reason) {
    picker::FolderEntries entries;
    if (!picker::readFolder(path, &entries, reason)) return false;
    *paths = picker::keepMatching(entries.files, picker::splitMasks(masks));
    return true;
}

void TFileOpenForm::AddListItem(const QStringList& paths, const QString& kind) {
    for (const QString& path : paths) {
        const QString name = QFileInfo(path).fileName();
        // The item shows the last part of the path. A path with no such part, as "/", is shown
        // whole.
        auto* item = new QListWidgetItem(name.isEmpty() ? path : name, ListOfFilesAndDirectoriesListBox);
        item->setData(kPathRole, path);
        item->setData(kKindRole, kind);
        item->setFont(itemFont_);
        // A width of 1 lets the list stretch the row across, so only the height is fixed.
        item->setSizeHint(QSize(1, kItemHeight));
        if (kind == kFolderKind) item->setIcon(folderIcon_);
    }
}

// True means an illegal character was found. For example, "a:b" gives true and "notes.txt" gives
// false.
bool TFileOpenForm::CheckName(const QString& name) {
    static const QString illegal = QStringLiteral("\\/:*?\"<>|~");
    return std::any_of(name.begin(), name.end(), [](QChar c) { return illegal.contains(c); });
}

int TFileOpenForm::CompareLowerStr(const QString& a, const QString& b) {
    const QLocale locale;
    // Both texts are lower-cased first, so "B" against "a" compares "b" with "a" and gives a
    // positive result.
    return QString::compare(locale.toLower(a), locale.toLower(b), Qt::CaseSensitive);
}

void TFileOpenForm::FormShow() {
    const QScreen* shownOn = screen();
    if (shownOn == nullptr) return; // no screen to centre on
    const QRect area = shownOn->geometry();
    // Centres on the full screen geometry. For example, a 1080 by 1920 screen at the origin and a
    // 420 by 560 window put the window at (330, 680).
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

void TFileOpenForm::showEvent(QShowEvent* event) {
    // This runs on every show, so a picker that is reused after being moved comes back to the
    // centre.
    FormShow();
    QWidget::showEvent(event);
}

bool TFileOpenForm::FormKeyUp(int key) {
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // While the name dialog is hidden only Back counts. At "/" the key is still taken, but the
    // list stays where it is.
    if (Dialog->isHidden()) {
        if (key != kHardwareBackKey) return false;
        if (selected_file_or_directory_string != kRoot) BackSpeedButtonClick();
        return true;
    }
    // While the name dialog is open, Back closes it and Enter tries to create the file. Any other
    // key is left to the field or the window.
    if (key == kHardwareBackKey) {
        CancelSpeedButtonClick();
        return true;
    }
    if (enter) {
        CreateSpeedButtonClick();
        return true;
    }
    return false;
}

void TFileOpenForm::keyReleaseEvent(QKeyEvent* event) {
    // Auto-repeated releases are skipped, so one held key acts only once.
    if (!event->isAutoRepeat() && FormKeyUp(event->key())) {
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

bool TFileOpenForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ListOfFilesAndDirectoriesListBox->viewport()) {
        // Each press clears the flag. Only a rebuild that happens between the press and the double
        // click makes the filter take over.
        if (event->type() == QEvent::MouseButtonPress) listChangedSincePress_ = false;
        if (event->type() == QEvent::MouseButtonDblClick && listChangedSincePress_) {
            // The first click entered a folder or dropped a vanished one.  Left to the list, the
            // second press would count as a fresh click on whatever lies under the pointer now;
            // a double click acts on the current path instead.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                ListOfFilesAndDirectoriesListBoxDblClick();
            // The double click is kept from the list even for other buttons, so the list never
            // treats it as a fresh click.
            return true;
        }
    }
    if (watched == DialogEdit && event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Key releases in the name field go to FormKeyUp first. A key it takes stops here, so the
        // field does not handle it as well.
        if (!key->isAutoRepeat() && FormKeyUp(key->key())) return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TFileOpenForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The cover and the name dialog sit over the layout rather than in it, so they must be placed
    // again on every resize.
    placeNameDialog();
}

TFileOpenForm::Selection TFileOpenForm::currentSelection() const {
    const QList<QListWidgetItem*> selected = ListOfFilesAndDirectoriesListBox->selectedItems();
    return {selected_file_or_directory_string, selected_file_or_directory_int,
            selected.isEmpty() ? -1 : ListOfFilesAndDirectoriesListBox->row(selected.first())};
}

void TFileOpenForm::restore(const Selection& before) {
    selected_file_or_directory_string = before.path;
    selected_file_or_directory_int = before.kind;
    ListOfFilesAndDirectoriesListBox->clearSelection();
    if (QListWidgetItem* item = ListOfFilesAndDirectoriesListBox->item(before.row)) item->setSelected(true);
}

void TFileOpenForm::ListOfFilesAndDirectoriesListBoxItemClick(QListWidgetItem* item) {
    if (item == nullptr) return;
    // The selection is taken first because the click overwrites the current path before the folder
    // is read.
    const Selection before = currentSelection();
    const QString kind = item->data(kKindRole).toString();
    selected_file_or_directory_string = item->data(kPathRole).toString();
    selected_file_or_directory_int =
        kind == kFolderKind ? kFolderSelected : (kind == kFileKind ? kFileSelected : kNothingSelected);

    if (selected_file_or_directory_int == kFolderSelected) {
        if (!QFileInfo(selected_file_or_directory_string).isDir()) { // gone since it was listed
            // takeItem only removes the item from the list, so it is deleted here. The flag sends
            // the second click of a double click to eventFilter.
            delete ListOfFilesAndDirectoriesListBox->takeItem(ListOfFilesAndDirectoriesListBox->row(item));
            listChangedSincePress_ = true;
            selected_file_or_directory_int = kNothingSelected;
            ListOfFilesAndDirectoriesListBox->clearSelection();
        } else if (open_directory_or_open_or_save_file == kPickOpenFile ||
                   open_directory_or_open_or_save_file == kPickSaveFile) {
            // In open and save modes a folder click enters the folder. On failure the earlier
            // path, kind and row come back.
            if (!GetListOfFilesAndDirectories(selected_file_or_directory_string, true)) restore(before);
        } else {
            // In folder mode a click only selects the folder and sets OK to "Open".
            OkSelectSpeedButton->setText(QStringLiteral("Open"));
        }
    } else if (selected_file_or_directory_int == kFileSelected) {
        // A file click selects the file without finishing the pick. In folder mode the label stays
        // as it was.
        if (open_directory_or_open_or_save_file == kPickOpenFile)
            OkSelectSpeedButton->setText(QStringLiteral("Open"));
        if (open_directory_or_open_or_save_file == kPickSaveFile)
            OkSelectSpeedButton->setText(QStringLiteral("Save"));
    }
}

void TFileOpenForm::ListOfFilesAndDirectoriesListBoxDblClick() {
    const QFileInfo info(selected_file_or_directory_string);
    // If the entry is gone or has changed kind since it was listed, the kind is cleared and the
    // double click does nothing.
    if ((selected_file_or_directory_int == kFolderSelected && !info.isDir()) ||
        (selected_file_or_directory_int == kFileSelected && !info.isFile())) {
        selected_file_or_directory_int = kNothingSelected;
        return;
    }
    SelectFileOrDirectory();
}

bool TFileOpenForm::SelectFileOrDirectory() {
    // With nothing selected, nothing is entered or finished, and the result is true.
    if (selected_file_or_directory_int == kFolderSelected) {
        return GetListOfFilesAndDirectories(selected_file_or_directory_string, true);
    }
    if (selected_file_or_directory_int == kFileSelected) {
        if (open_directory_or_open_or_save_file == kPickDirectory) {
            // In folder mode a chosen file gives its folder in place of the file.
            selected_file_or_directory_string =
                picker::folderWithSeparatorOf(selected_file_or_directory_string);
        }
        finish(selected_file_or_directory_string);
    }
    return true;
}

void TFileOpenForm::OkSelectSpeedButtonClick() {
    // finish then runs again with the current path. For a folder that is the folder just listed,
    // for a file it repeats the same result, and with nothing selected it is the directory shown.
    if (!SelectFileOrDirectory()) return; // the folder could not be read: the user stays in the picker
    finish(selected_file_or_directory_string);
}

void TFileOpenForm::CancelSelectSpeedButtonClick() {
    ResetPath();
    // The Documents folder now stands for the pick, so nothing in the list is chosen any more.
    selected_file_or_directory_int = kNothingSelected;
    ListOfFilesAndDirectoriesListBox->clearSelection();
    // An empty result marks a cancel, and the caller still sees the finished flag set.
    finish(QString());
}

void TFileOpenForm::BackSpeedButtonClick() {
    const Selection before = currentSelection();
    QString parent = picker::folderOf(selected_file_or_directory_string);
    // After a file click the folder shown is that file's folder, so folderOf is taken twice to go
    // one level above what is shown.
    if (selected_file_or_directory_int == kFileSelected) parent = picker::folderOf(parent);
    // A parent with no "/" left falls back to the Documents folder.
    if (!parent.contains(QLatin1Char('/'))) {
        ResetPath();
        parent = selected_file_or_directory_string;
    }
    selected_file_or_directory_string = parent;
    // The list is rebuilt without a selection; another Back then goes up exactly one folder.
    selected_file_or_directory_int = kNothingSelected;
    if (!GetListOfFilesAndDirectories(selected_file_or_directory_string, true)) restore(before);
}

void TFileOpenForm::NewFileSpeedButtonClick() {
    DialogTitle->setText(QStringLiteral("Enter name of file"));
    // Only this handler opens the name dialog, so the purpose that Create checks is set here.
    // Placing before showing sizes the cover to the current window.
    dialogPurpose_ = kCreateFilePurpose;
    placeNameDialog();
    DialogFon->show();
    Dialog->show();
    DialogEdit->setFocus();
}

void TFileOpenForm::DialogEditChangeTracking() {
    // This runs on every edit, so the warning appears and clears while typing. It does not stop
    // Create.
    if (CheckName(DialogEdit->text())) {
        DialogError->setText(QStringLiteral("Illegal characters \\ / : * ? \" < > | ~"));
    } else {
        DialogError->clear();
    }
}

void TFileOpenForm::CreateSpeedButtonClick() {
    const QString name = DialogEdit->text();
    // An empty name or a single space counts as no name, and the dialog stays open with the hint.
    if (name.isEmpty() || name == QLatin1String(" ")) {
        DialogError->setText(QStringLiteral("Enter name"));
        return;
    }
    if (dialogPurpose_ != kCreateFilePurpose) return;
    // After a file was clicked the current path is that file; the new one goes beside it.
    const QString folder = QFileInfo(selected_file_or_directory_string).isFile()
                               ? picker::folderOf(selected_file_or_directory_string)
                               : selected_file_or_directory_string;
    const QString fullName =
        folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
    const QFileInfo target(fullName);
    // exists() is false for a link that points nowhere. isSymLink makes such a link's name count
    // as taken too.
    if (target.exists() || target.isSymLink()) {
        dialogs_.showMessage(this, QStringLiteral("File already exists."));
        return;
    }
    QString reason;
    if (!createEmptyFile(fullName, &reason)) {
        dialogs_.showMessage(this, failure("Error: unable to create file.", fullName, reason));
        return;
    }
    // Closing the dialog first empties its field. Listing the folder again then shows the new
    // file, provided it matches filters_string.
    CancelSpeedButtonClick();
    GetListOfFilesAndDirectories(folder, true);
}

void TFileOpenForm::CancelSpeedButtonClick() {
    // The field and the message are emptied, so the next New file starts blank.
    DialogEdit->clear();
    DialogError->clear();
    Dialog->hide();
    DialogFon->hide();
}

bool TFileOpenForm::createEmptyFile(const QString& path, QString* reason) {
    // An empty file has no content that could be cut short, so it is created in place; creating
    // it exclusively means a file of that name that appeared meanwhile is never replaced.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *reason = file.errorString();
        return false;
    }
    file.close();
    // Closing can still report an error, so the result is checked after close as well.
    if (file.error() != QFileDevice::NoError) {
        *reason = file.errorString();
        return false;
    }
    return true;
}

void TFileOpenForm::finish(const QString& chosenPath) {
    // Only the fields are set. The picker stays shown until the caller hides it.
    open_dialog_file_name_string = chosenPath;
    open_dialog_has_finished = 1;
}
