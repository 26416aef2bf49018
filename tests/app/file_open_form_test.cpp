// The in-app picker on its own: the list it builds, clicks, double clicks, OK, Cancel and Back in
// each mode, the name dialog, and the folder that cannot be read or the file that cannot be made.
#include "window_fixture.h"

#include "file_open_dialog/file_open_form.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <memory>

namespace {

// While alive, the calling thread keeps its user but loses root's power to pass over permission
// bits, so a folder without read or write permission refuses root as it refuses everyone else.
class PermissionsEnforced {
  public:
    // Reads the calling thread's capability sets (pid 0 in the header means the caller), clears
    // three of them from a copy and applies the copy, remembering the originals for the
    // destructor. ok_ ends true only when both the read and the write returned 0.
    PermissionsEnforced() {
        // Version 3 makes the kernel read and write two data structs of 32 bits each, which is why
        // before_ and reduced are arrays of two.
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0;
        ok_ = ::syscall(SYS_capget, &header_, before_) == 0;
        __user_cap_data_struct reduced[2] = {before_[0], before_[1]};
        // All three capabilities are numbered below 32, so only the first word needs its bits
        // cleared. Only the effective set shrinks; the permitted set is kept, which is what lets
        // the destructor's capset raise them again.
        reduced[0].effective &=
            ~(CAP_TO_MASK(CAP_DAC_OVERRIDE) | CAP_TO_MASK(CAP_DAC_READ_SEARCH) | CAP_TO_MASK(CAP_FOWNER));
        // The && skips the capset when capget already failed, so ok_ stays false and the tests
        // stop at their ASSERT on ok().
        ok_ = ok_ && ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    // Puts back the sets read in the constructor, so the chmod that restores a folder's mode after
    // the block, and later tests, run with the caller's rights again.
    ~PermissionsEnforced() { ::syscall(SYS_capset, &header_, before_); }
    // Copying is deleted so that only one object restores the saved sets when it is destroyed.
    PermissionsEnforced(const PermissionsEnforced&) = delete;
    PermissionsEnforced& operator=(const PermissionsEnforced&) = delete;
    // Callers assert this before relying on a folder refusing them; without the reduced rights,
    // root would read a locked folder and the expected error would not appear.
    bool ok() const { return ok_; }

  private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct before_[2]{};
    bool ok_ = false;
};

// A fatal ASSERT here returns from setMode only, not from the calling test, which then goes on
// with the mode unchanged.
void setMode(const QString& path, mode_t mode) {
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

// What must not change when an action fails.
struct State {
    // The list texts in row order, as shown() returns them.
    QStringList shown;
    QString pathEdit;
    QString current;
    // The picker's selected_file_or_directory_int, for example kNothingSelected or
    // kFolderSelected.
    int kind;
    // The picker's open_dialog_has_finished flag, 1 once a pick has ended.
    int finished;
    // The defaulted comparison compares the five members in order, so a single EXPECT_EQ checks
    // that a failed action moved nothing.
    bool operator==(const State&) const = default;
};

// googletest finds this by argument-dependent lookup and uses it to print a State when a
// comparison fails; list entries are joined with '|'.
void PrintTo(const State& state, std::ostream* out) {
    *out << "list [" << state.shown.join('|').toStdString() << "] edit " << state.pathEdit.toStdString()
         << " current " << state.current.toStdString() << " kind " << state.kind << " finished "
         << state.finished;
}

// The text the name dialog shows while the typed name holds any of the characters that CheckName
// rejects.
const QString kIllegalWarning = QStringLiteral("Illegal characters \\ / : * ? \" < > | ~");

// Drives a picker on its own, outside the main window, with the messages it would show recorded in
// dialogs instead of displayed.
class PickerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ensureApplication(); }

    // Each test starts with a valid temporary root, an emptied Documents folder and a new, shown
    // picker.
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // Documents is emptied and recreated so that only the entries a test makes there appear in
        // the picker's first listing.
        QDir(documents).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(documents));
        // The picker is built after Documents exists, since a new picker lists Documents at once.
        picker = std::make_unique<TFileOpenForm>(nullptr, dialogs);
        picker->show();
        // Mouse events sent to the list reach it only once the window is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(picker.get()));
    }

    void TearDown() override { picker.reset(); }

    QString at(const QString& name) const { return root.filePath(name); }

    // Names ending in "/" become folders, the others empty files.
    static void make(const QString& base, const QStringList& entries) {
        // Entries are relative to base, and nested names such as "sub/pic.wsq" are allowed.
        for (const QString& entry : entries) {
            const QString path = base + QLatin1Char('/') + entry;
            if (entry.endsWith(QLatin1Char('/'))) {
                ASSERT_TRUE(QDir().mkpath(path)) << path.toStdString();
            } else {
                // Creates the file's parent folders first, so "sub/pic.wsq" works without a
                // separate "sub/" entry.
                ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
                QFile file(path);
                // Opening for writing creates the file; it stays empty and is closed when file
                // goes out of scope.
                ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
            }
        }
    }

    // Shows a folder the way the user gets there: it becomes the current path and is listed.
    void browse(const QString& path) {
        // The current path is set before the listing, as it is when the user moves to a folder.
        picker->selected_file_or_directory_string = path;
        // The call returns true even for a path that is no folder, as another test shows, so this
        // only catches a false result.
        ASSERT_TRUE(picker->GetListOfFilesAndDirectories(path, true));
    }

    QListWidget* list() const { return picker->ListOfFilesAndDirectoriesListBox; }

    QStringList shown() const {
        QStringList names;
        for (int row = 0; row < list()->count(); ++row)
            names << list()->item(row)->text();
        return names;
    }

    // Returns the first row whose text equals name exactly, or nullptr when none does.
    QListWidgetItem* item(const QString& name) const {
        const QList<QListWidgetItem*> found = list()->findItems(name, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }

    // EXPECT rather than ASSERT, so a missing row records a failure and yields QPoint() instead of
    // dereferencing a null item.
    QPoint centreOf(const QString& name) const {
        QListWidgetItem* found = item(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found == nullptr ? QPoint() : list()->visualItemRect(found).center();
    }

    void click(const QString& name) {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, centreOf(name));
    }
    // Through the window, so the list sees what a real double click gives: press, release, press
    // (as a double click), release.
    void doubleClick(const QString& name) {
        // The double click is sent to the window, so the item's centre is mapped from viewport
        // coordinates into the picker's.
        const QPoint inWindow = list()->viewport()->mapTo(picker.get(), centreOf(name));
        // The delay moves the simulated clock only, so this press does not pair with the last one.
        QTest::mouseDClick(picker->windowHandle(), Qt::LeftButton, {}, inWindow,
                           2 * QTest::mouseDoubleClickInterval);
    }

    // The values are taken in the order of State's fields.
    State state() const {
        return {shown(), picker->PathEdit->text(), picker->selected_file_or_directory_string,
                picker->selected_file_or_directory_int, picker->open_dialog_has_finished};
    }

    QTemporaryDir root;
    QString documents;
    // Declared before picker, so it is destroyed after the picker.
    ScriptedDialogs dialogs;
    std::unique_ptr<TFileOpenForm> picker;
};

} // namespace

// A fresh picker: open-file mode, nothing chosen, Documents listed with its folders only, because
// no filter is set yet; a filter set later counts from the next rebuild, not from showing.
TEST_F(PickerTest, StartsInDocumentsAndListsFilesOnlyOnceAFilterMeetsARebuild) {
    make(documents, {QStringLiteral("sub/"), QStringLiteral("x.wsq")});
    // Replaces the picker made in SetUp, so this one lists the Documents contents made just above,
    // and it is not shown before the checks.
    picker = std::make_unique<TFileOpenForm>(nullptr, dialogs);
    EXPECT_EQ(picker->windowTitle(), QStringLiteral("File Open Dialog"));
    EXPECT_EQ(picker->open_directory_or_open_or_save_file, kPickOpenFile);
    EXPECT_EQ(picker->open_dialog_has_finished, 0);
    EXPECT_TRUE(picker->open_dialog_file_name_string.isEmpty());
    EXPECT_EQ(picker->selected_file_or_directory_int, kNothingSelected);
    EXPECT_EQ(picker->selected_file_or_directory_string, documents);
    EXPECT_EQ(picker->PathEdit->text(), documents);
    EXPECT_EQ(picker->OkSelectSpeedButton->text(), QStringLiteral("Open"));
    // No filter is set, so no file matches and x.wsq is left out.
    EXPECT_EQ(shown(), QStringList{QStringLiteral("sub")});
    for (QToolButton* off : {picker->CutSpeedButton, picker->CopySpeedButton, picker->PasteSpeedButton,
                             picker->DeleteSpeedButton})
        EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
    EXPECT_TRUE(picker->NewFileSpeedButton->isEnabled());
    // New folder is not disabled but made transparent to the mouse, so clicks pass through it.
    EXPECT_TRUE(picker->NewFolderSpeedButton->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(picker->Dialog->isHidden());
    EXPECT_TRUE(picker->DialogFon->isHidden());

    picker->filters_string = QStringLiteral("*.wsq");
    picker->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker.get()));
    // Showing again with a filter set does not rebuild the list, so x.wsq is still missing.
    EXPECT_EQ(shown(), QStringList{QStringLiteral("sub")});
    // In open-file mode a click on a folder enters it; Back then rebuilds Documents, and this
    // rebuild uses the filter.
    click(QStringLiteral("sub"));
    picker->BackSpeedButton->click();
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("sub"), QStringLiteral("x.wsq")}));
}

// For example, on a 1920 by 1080 screen at the origin, the 500 by 300 window must land at (710,
// 390).
TEST_F(PickerTest, ShowingCentresTheWindowOnTheScreen) {
    picker->hide();
    picker->resize(500, 300);
    picker->move(0, 0);
    picker->show();
    // Checks that the size survived showing, since the expected position is computed from 500 and
    // 300.
    ASSERT_EQ(picker->size(), QSize(500, 300));
    const QRect screen = picker->screen()->geometry();
    EXPECT_EQ(picker->pos(),
              QPoint(screen.x() + (screen.width() - 500) / 2, screen.y() + (screen.height() - 300) / 2));
}

// Folders first in case-blind order, then the files that match a mask in the order the file
// system gives them.
TEST_F(PickerTest, ListsSortedFoldersThenMatchingFiles) {
    const struct {
        const char* what;
        QStringList entries;
        const char* filter;
        QStringList folders;
        QStringList files; // as a set; their order is checked against the file system's
    } cases[] = {
        {"folders sorted without regard to case",
         {"cherry/", "Banana/", "apple/", "b.wsq"},
         "*.wsq",
         {"apple", "Banana", "cherry"},
         {"b.wsq"}},
        {"masks ignore case and are separated by semicolons",
         {"scan.WSQ", "photo.png", "notes.txt", "Scan2.wsq", "wsq"},
         "*.wsq;*.png",
         {},
         {"scan.WSQ", "photo.png", "Scan2.wsq"}},
        {"a question mark stands for one character",
         {"a1.wsq", "a12.wsq", "b1.wsq"},
         "a?.wsq",
         {},
         {"a1.wsq"}},
        {"stars in the middle",
         {"left.thumb.wsq", "right.wsq", "lt.wsq"},
         "l*t*.wsq",
         {},
         {"left.thumb.wsq", "lt.wsq"}},
        {"a star lists every file", {"one", "two.txt", "dir/"}, "*", {"dir"}, {"one", "two.txt"}},
        {"no filter lists no file", {"sub/", "x.wsq"}, "", {"sub"}, {}},
    };
    // Each case gets its own temporary folder, so entries from one case never appear in the next.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        QTemporaryDir folder;
        make(folder.path(), test.entries);
        picker->filters_string = QLatin1String(test.filter);
        ASSERT_TRUE(picker->GetListOfFilesAndDirectories(folder.path(), true));
        QStringList files;
        // The expected files are taken in the file system's own unsorted order and then kept only
        // if the case names them.
        for (const QString& name : QDir(folder.path()).entryList(QDir::Files, QDir::Unsorted)) {
            if (test.files.contains(name)) files << name;
        }
        // The sizes match only if every expected file was actually created and found.
        EXPECT_EQ(files.size(), test.files.size());
        // Folders come first, then files; for example, the second case shows no folders and its
        // three files in directory order.
        EXPECT_EQ(shown(), test.folders + files);
        EXPECT_EQ(picker->PathEdit->text(), folder.path());
        // The cursor sits at the end of the path, so the last part of a long path is the part in
        // view.
        EXPECT_EQ(picker->PathEdit->cursorPosition(), folder.path().size());
        // A fresh listing selects nothing.
        EXPECT_TRUE(list()->selectedItems().isEmpty());
    }
}

// Folder rows carry "folder", have an icon and store their full path; file rows carry "file" and
// have no icon. Every row uses a 15-pixel font and is 30 pixels high.
TEST_F(PickerTest, ItemsCarryNameFullPathKindAndFolderIcon) {
    make(root.path(), {QStringLiteral("sub/"), QStringLiteral("pic.wsq")});
    picker->filters_string = QStringLiteral("*.wsq");
    browse(root.path());
    const struct {
        const char* name;
        const char* kind;
        bool icon;
    } cases[] = {{"sub", "folder", true}, {"pic.wsq", "file", false}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        QListWidgetItem* found = item(QLatin1String(test.name));
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->data(TFileOpenForm::kPathRole).toString(), at(QLatin1String(test.name)));
        EXPECT_EQ(found->data(TFileOpenForm::kKindRole).toString(), QLatin1String(test.kind));
        EXPECT_EQ(found->icon().isNull(), !test.icon);
        EXPECT_EQ(found->font().pixelSize(), 15);
        EXPECT_EQ(list()->visualItemRect(found).height(), 30);
    }
}

TEST_F(PickerTest, AtTheRootOnlyFoldersAreListed) {
    // Even with "*" as the filter, the root shows folders only.
    picker->filters_string = QStringLiteral("*");
    browse(QStringLiteral("/"));
    // Hidden folders are included in the expected list, so the picker must show them at the root
    // too.
    QStringList folders =
        QDir(QStringLiteral("/")).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    // A stable sort keeps QDir's order for names that compare equal without regard to case, so the
    // comparison does not depend on how the picker breaks ties.
    std::stable_sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) {
        return TFileOpenForm::CompareLowerStr(a, b) < 0;
    });
    ASSERT_FALSE(folders.isEmpty());
    EXPECT_EQ(shown(), folders);
    // At the root the stored path is "/" followed by the name, with no doubled separator.
    EXPECT_EQ(item(folders.first())->data(TFileOpenForm::kPathRole).toString(),
              QStringLiteral("/") + folders.first());
}

// A path that is no folder (gone, or a file) leaves the list and the path as they were, silently.
TEST_F(PickerTest, APathThatIsNoFolderChangesNothing) {
    make(root.path(), {QStringLiteral("sub/"), QStringLiteral("pic.wsq")});
    browse(root.path());
    for (const QString& path : {at(QStringLiteral("pic.wsq")), at(QStringLiteral("missing"))}) {
        SCOPED_TRACE(path.toStdString());
        const State before = state();
        // The call still returns true, and state() before and after shows that it neither relisted
        // nor changed the selection.
        EXPECT_TRUE(picker->GetListOfFilesAndDirectories(path, true));
        EXPECT_EQ(state(), before);
    }
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

// A single click makes the item the current path; folders are entered when a file is wanted.
TEST_F(PickerTest, SingleClickSelectsOrEntersByMode) {
    // okText is set to "?" before every click, so a "?" afterwards proves the click did not touch
    // the OK button.
    const struct {
        const char* what;
        int mode;
        const char* name;
        bool entered;
        int kind;
        const char* okText; // "?" when the click leaves the button alone
    } cases[] = {
        {"folder, choosing a directory", kPickDirectory, "sub", false, kFolderSelected, "Open"},
        {"folder, opening a file", kPickOpenFile, "sub", true, kFolderSelected, "?"},
        {"folder, saving a file", kPickSaveFile, "sub", true, kFolderSelected, "?"},
        {"file, opening", kPickOpenFile, "pic.wsq", false, kFileSelected, "Open"},
        {"file, saving", kPickSaveFile, "pic.wsq", false, kFileSelected, "Save"},
        {"file, choosing a directory", kPickDirectory, "pic.wsq", false, kFileSelected, "?"},
    };
    // sub holds inner, so entering sub shows exactly one row, "inner".
    make(root.path(), {QStringLiteral("sub/inner/"), QStringLiteral("pic.wsq")});
    picker->filters_string = QStringLiteral("*.wsq");
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        // Returns to the root each time, since earlier cases may have entered sub.
        browse(root.path());
        picker->open_directory_or_open_or_save_file = test.mode;
        picker->OkSelectSpeedButton->setText(QStringLiteral("?"));
        click(QLatin1String(test.name));
        const QString clicked = at(QLatin1String(test.name));
        EXPECT_EQ(picker->selected_file_or_directory_string, clicked);
        EXPECT_EQ(picker->selected_file_or_directory_int, test.kind);
        // The shown path changes only when a folder is entered; a selection alone leaves it at the
        // root.
        EXPECT_EQ(picker->PathEdit->text(), test.entered ? clicked : root.path());
        const QStringList expected = test.entered
                                         ? QStringList{QStringLiteral("inner")}
                                         : QStringList{QStringLiteral("sub"), QStringLiteral("pic.wsq")};
        EXPECT_EQ(shown(), expected);
        // Entering a folder leaves nothing selected; otherwise the clicked row stays selected.
        EXPECT_EQ(list()->selectedItems().size(), test.entered ? 0 : 1);
        EXPECT_EQ(picker->OkSelectSpeedButton->text(), QLatin1String(test.okText));
        EXPECT_EQ(picker->open_dialog_has_finished, 0);
    }
}

// The folder is removed after the listing, so the click finds a row whose folder is gone; the row
// is dropped and nothing is selected.
TEST_F(PickerTest, ClickOnAFolderThatVanishedRemovesIt) {
    make(root.path(), {QStringLiteral("gone/"), QStringLiteral("kept/")});
    browse(root.path());
    ASSERT_TRUE(QDir(at(QStringLiteral("gone"))).removeRecursively());
    click(QStringLiteral("gone"));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("kept")});
    EXPECT_EQ(picker->selected_file_or_directory_int, kNothingSelected);
    EXPECT_TRUE(list()->selectedItems().isEmpty());
    EXPECT_EQ(picker->PathEdit->text(), root.path());
}

// How a pick ends in each mode: the result, and the flag the caller's timer waits for.
TEST_F(PickerTest, DoubleClickOkAndCancelFinishWithTheRightPath) {
    enum Action { DoubleClick, Ok, Cancel };
    const struct {
        const char* what;
        int mode;
        const char* clicked; // nullptr: nothing clicked
        Action action;
        QString result;       // relative to the folder shown; "<dir>/" is the folder with its separator
        const char* pathEdit; // what the list shows afterwards, relative as well
    } cases[] = {
        {"directory mode, double click on a file gives its folder", kPickDirectory, "pic.wsq", DoubleClick,
         "<dir>/", ""},
        {"open mode, double click on a file", kPickOpenFile, "pic.wsq", DoubleClick, "pic.wsq", ""},
        {"save mode, double click on a file", kPickSaveFile, "pic.wsq", DoubleClick, "pic.wsq", ""},
        {"OK with nothing selected gives the folder shown", kPickOpenFile, nullptr, Ok, "", ""},
        {"OK on a folder in directory mode enters and gives it", kPickDirectory, "sub", Ok, "sub", "sub"},
        {"OK on a file in directory mode gives its folder", kPickDirectory, "pic.wsq", Ok, "<dir>/", ""},
        {"OK on a file in save mode", kPickSaveFile, "pic.wsq", Ok, "pic.wsq", ""},
        {"Cancel gives nothing", kPickOpenFile, "pic.wsq", Cancel, "<none>", ""},
    };
    make(root.path(), {QStringLiteral("sub/"), QStringLiteral("pic.wsq")});
    picker->filters_string = QStringLiteral("*.wsq");
    // For example, "sub" becomes root/sub, "" becomes root and "<dir>/" becomes root with a
    // trailing '/'.
    const auto absolute = [this](const QString& relative) {
        if (relative == QLatin1String("<dir>/")) return root.path() + QLatin1Char('/');
        return relative.isEmpty() ? root.path() : at(relative);
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        browse(root.path());
        // Each case ends with the flag at 1, so it and the selection kind are reset before the
        // next one.
        picker->open_dialog_has_finished = 0;
        picker->selected_file_or_directory_int = kNothingSelected;
        picker->open_directory_or_open_or_save_file = test.mode;
        // A double-click case clicks first as well, so the file is already selected when the
        // double click arrives.
        if (test.clicked != nullptr) click(QLatin1String(test.clicked));
        switch (test.action) {
        case DoubleClick:
            doubleClick(QLatin1String(test.clicked));
            break;
        case Ok:
            picker->OkSelectSpeedButton->click();
            break;
        case Cancel:
            picker->CancelSelectSpeedButton->click();
            break;
        }
        // Every action here ends the pick, including Cancel.
        EXPECT_EQ(picker->open_dialog_has_finished, 1);
        if (test.action == Cancel) {
            EXPECT_TRUE(picker->open_dialog_file_name_string.isEmpty());
            // Cancel resets the current path to Documents, even though root was shown.
            EXPECT_EQ(picker->selected_file_or_directory_string, documents);
        } else {
            EXPECT_EQ(picker->open_dialog_file_name_string, absolute(test.result));
            EXPECT_EQ(picker->selected_file_or_directory_string, absolute(test.result));
        }
        // Only the directory-mode OK on a folder changes the folder shown, to root/sub.
        EXPECT_EQ(picker->PathEdit->text(), absolute(QLatin1String(test.pathEdit)));
    }
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

// The file is deleted between the click and the double click; the picker then drops the selection
// and does not end the pick.
TEST_F(PickerTest, DoubleClickOnAFileThatVanishedOnlyForgetsIt) {
    make(root.path(), {QStringLiteral("pic.wsq")});
    picker->filters_string = QStringLiteral("*.wsq");
    browse(root.path());
    click(QStringLiteral("pic.wsq"));
    ASSERT_TRUE(QFile::remove(at(QStringLiteral("pic.wsq"))));
    doubleClick(QStringLiteral("pic.wsq"));
    EXPECT_EQ(picker->selected_file_or_directory_int, kNothingSelected);
    EXPECT_EQ(picker->open_dialog_has_finished, 0);
}

// Back shows the parent of the folder on screen; Documents stands in for a path without a folder.
TEST_F(PickerTest, BackGoesToTheParentOfTheFolderShown) {
    enum Press { Button, HardwareKey };
    const struct {
        const char* what;
        int mode;
        const char* clicked; // inside Documents/sub, nullptr for none
        const char* start;   // nullptr: Documents/sub
        int presses;
        Press press;
        // For example, "~/sub" becomes Documents/sub, while "/" is left as it is.
        QString expected; // "~" is Documents, "~~" its parent
    } cases[] = {
        {"from a folder below Documents", kPickOpenFile, nullptr, nullptr, 1, Button, "~"},
        {"with a file selected", kPickOpenFile, "pic.wsq", nullptr, 1, Button, "~"},
        {"twice after a file was selected", kPickOpenFile, "pic.wsq", nullptr, 2, Button, "~~"},
        {"with a folder selected for a directory pick", kPickDirectory, "inner", nullptr, 1, Button, "~/sub"},
        {"from a path without any folder", kPickOpenFile, nullptr, "nowhere", 1, Button, "~"},
        {"the hardware Back key", kPickOpenFile, nullptr, nullptr, 1, HardwareKey, "~"},
        {"the hardware Back key at the root", kPickOpenFile, nullptr, "/", 1, HardwareKey, "/"},
    };
    make(documents, {QStringLiteral("sub/inner/"), QStringLiteral("sub/pic.wsq")});
    picker->filters_string = QStringLiteral("*.wsq");
    // The parent of Documents, expected after two Back presses.
    const QString home = QFileInfo(documents).path();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        // Every case starts with Documents/sub listed.
        browse(documents + QStringLiteral("/sub"));
        picker->selected_file_or_directory_int = kNothingSelected;
        // Only the current path is overridden; the list still shows Documents/sub.
        if (test.start != nullptr) picker->selected_file_or_directory_string = QLatin1String(test.start);
        picker->open_directory_or_open_or_save_file = test.mode;
        if (test.clicked != nullptr) click(QLatin1String(test.clicked));
        for (int i = 0; i < test.presses; ++i) {
            if (test.press == Button) {
                picker->BackSpeedButton->click();
            } else {
                // The hardware Back key goes to the list widget, which has the focus.
                QTest::keyClick(list(), Qt::Key_Back);
            }
        }
        // "~~" cannot use replace, since that would give Documents twice, so it maps straight to
        // home.
        const QString expected = test.expected == QLatin1String("~~")
                                     ? home
                                     : QString(test.expected).replace(QLatin1Char('~'), documents);
        EXPECT_EQ(picker->selected_file_or_directory_string, expected);
        // At the root the key does nothing: the folder shown stays.
        const bool atRoot = expected == QLatin1String("/");
        // Each case that moves shows the folder it reached.
        EXPECT_EQ(picker->PathEdit->text(), atRoot ? documents + QStringLiteral("/sub") : expected);
    }
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(PickerTest, OnOffButtonSetsTheSixButtonsInOrder) {
    // The order of the OnOffButton parameters.
    const std::vector<QToolButton*> buttons = {picker->DeleteSpeedButton,  picker->PasteSpeedButton,
                                               picker->CopySpeedButton,    picker->CutSpeedButton,
                                               picker->NewFileSpeedButton, picker->NewFolderSpeedButton};
    for (const bool first : {true, false}) {
        // Alternating values, so a swap of any two neighbouring parameters would show.
        picker->OnOffButton(first, !first, first, !first, first, !first);
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            // For example, with first false, index 1 (Paste) gets !first, which is true, and so it
            // is on.
            const bool on = (i % 2 == 0) == first;
            EXPECT_EQ(buttons[i]->isEnabled(), on) << buttons[i]->objectName().toStdString();
            // Off means both disabled and hidden, not only greyed out.
            EXPECT_EQ(buttons[i]->isHidden(), !on) << buttons[i]->objectName().toStdString();
        }
    }
}

TEST_F(PickerTest, NameChecksAndCaseBlindComparison) {
    // CheckName returns true for a bad name; each of the ten characters is tried between two
    // letters.
    for (const QChar illegal : QStringLiteral("\\/:*?\"<>|~"))
        EXPECT_TRUE(TFileOpenForm::CheckName(QStringLiteral("a") + illegal + QStringLiteral("b")))
            << int(illegal.unicode());
    EXPECT_FALSE(TFileOpenForm::CheckName(QStringLiteral("scan 01 (left).wsq")));

    EXPECT_LT(TFileOpenForm::CompareLowerStr(QStringLiteral("apple"), QStringLiteral("Banana")), 0);
    EXPECT_GT(TFileOpenForm::CompareLowerStr(QStringLiteral("Zeta"), QStringLiteral("alpha")), 0);
    // The case-blind comparison folds non-ASCII letters too, so Ä and ä compare equal.
    EXPECT_EQ(TFileOpenForm::CompareLowerStr(QStringLiteral("ÄBC"), QStringLiteral("äbc")), 0);
}

// The name dialog: the live warning, the refusal of an empty name, creating the file, and the
// keys that confirm or close it.
TEST_F(PickerTest, NameDialogWarnsRefusesAndCreatesAnEmptyFile) {
    make(root.path(), {QStringLiteral("old.wsq")});
    picker->filters_string = QStringLiteral("*.wsq");
    browse(root.path());
    // The name dialog and its backdrop both become visible.
    picker->NewFileSpeedButton->click();
    EXPECT_FALSE(picker->Dialog->isHidden());
    EXPECT_FALSE(picker->DialogFon->isHidden());
    EXPECT_EQ(picker->DialogTitle->text(), QStringLiteral("Enter name of file"));

    // Typed keys drive the live check, so the colon brings up the warning at once.
    QTest::keyClicks(picker->DialogEdit, QStringLiteral("a:b"));
    EXPECT_EQ(picker->DialogError->text(), kIllegalWarning);
    // Polishing applies the style before the palette is read, so the red colour is seen.
    picker->DialogError->ensurePolished();
    EXPECT_EQ(picker->DialogError->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(picker->DialogError->font().pixelSize(), 14);
    EXPECT_EQ(picker->DialogError->alignment(), Qt::AlignCenter);
    // The cursor goes after the colon, so one Backspace leaves "ab" and the warning clears.
    picker->DialogEdit->setCursorPosition(2);
    QTest::keyClick(picker->DialogEdit, Qt::Key_Backspace);
    EXPECT_EQ(picker->DialogEdit->text(), QStringLiteral("ab"));
    EXPECT_TRUE(picker->DialogError->text().isEmpty());

    // An empty name and one made only of a space are both refused, and the dialog stays open.
    for (const QString& empty : {QString(), QStringLiteral(" ")}) {
        picker->DialogEdit->setText(empty);
        picker->CreateSpeedButton->click();
        EXPECT_EQ(picker->DialogError->text(), QStringLiteral("Enter name"));
        EXPECT_FALSE(picker->Dialog->isHidden());
    }

    // An existing name is reported through dialogs, and the dialog keeps the text for correction.
    picker->DialogEdit->setText(QStringLiteral("old.wsq"));
    picker->CreateSpeedButton->click();
    EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("File already exists.")});
    EXPECT_FALSE(picker->Dialog->isHidden());
    EXPECT_EQ(picker->DialogEdit->text(), QStringLiteral("old.wsq"));

    picker->DialogEdit->setText(QStringLiteral("new.wsq"));
    // Return confirms like the Create button.
    QTest::keyClick(picker->DialogEdit, Qt::Key_Return);
    const QFileInfo created(at(QStringLiteral("new.wsq")));
    EXPECT_TRUE(created.isFile());
    EXPECT_EQ(created.size(), 0);
    EXPECT_TRUE(picker->Dialog->isHidden());
    EXPECT_TRUE(picker->DialogFon->isHidden());
    EXPECT_TRUE(picker->DialogEdit->text().isEmpty());
    EXPECT_TRUE(shown().contains(QStringLiteral("new.wsq")));
    // Still the single message from before: the successful creation added none.
    EXPECT_EQ(dialogs.messages.size(), 1);

    // The hardware Back key closes the dialog and stays in the folder.
    picker->NewFileSpeedButton->click();
    // The dialog holds text and a warning when Back arrives, and both are cleared.
    QTest::keyClicks(picker->DialogEdit, QStringLiteral("x:"));
    QTest::keyClick(picker->DialogEdit, Qt::Key_Back);
    EXPECT_TRUE(picker->Dialog->isHidden());
    EXPECT_TRUE(picker->DialogEdit->text().isEmpty());
    EXPECT_TRUE(picker->DialogError->text().isEmpty());
    EXPECT_EQ(picker->PathEdit->text(), root.path());
}

// After a file was clicked to save over, a new file goes into the folder shown, beside it.
TEST_F(PickerTest, NewFileAfterClickingAFileGoesBesideIt) {
    make(root.path(), {QStringLiteral("old.wsq")});
    picker->filters_string = QStringLiteral("*.wsq");
    picker->open_directory_or_open_or_save_file = kPickSaveFile;
    browse(root.path());
    // In save mode the click selects the file, so the current path is the file, not the folder.
    click(QStringLiteral("old.wsq"));
    picker->NewFileSpeedButton->click();
    picker->DialogEdit->setText(QStringLiteral("new.wsq"));
    picker->CreateSpeedButton->click();
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
    // The new file lands in root beside old.wsq, not under the path of the selected file.
    EXPECT_TRUE(QFileInfo(at(QStringLiteral("new.wsq"))).isFile());
    EXPECT_TRUE(shown().contains(QStringLiteral("new.wsq")));
}

// A folder that cannot be read is reported, and the picker stays where it was.
TEST_F(PickerTest, AnUnreadableFolderIsReportedAndNothingMoves) {
    // Each action tries to reach the locked folder.
    enum Action { ClickInto, DoubleClickInto, OkOnIt, BackInto };
    const struct {
        const char* what;
        int mode;
        Action action;
    } cases[] = {
        {"a click into it", kPickOpenFile, ClickInto},
        {"a double click on it", kPickDirectory, DoubleClickInto},
        {"OK on it", kPickDirectory, OkOnIt},
        {"Back into it", kPickOpenFile, BackInto},
    };
    make(root.path(), {QStringLiteral("locked/inner/"), QStringLiteral("pic.wsq")});
    picker->filters_string = QStringLiteral("*.wsq");
    const QString locked = at(QStringLiteral("locked"));
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        dialogs.messages.clear();
        picker->open_dialog_has_finished = 0;
        picker->open_directory_or_open_or_save_file = test.mode;
        // For Back the picker starts inside locked/inner, so Back tries to list locked.
        browse(test.action == BackInto ? locked + QStringLiteral("/inner") : root.path());
        // For double click and OK the folder is selected while it can still be read; the
        // click-into case clicks only after it is locked.
        if (test.action != ClickInto && test.action != BackInto) click(QStringLiteral("locked"));
        // Search permission only, so paths below it resolve but the folder itself cannot be
        // listed.
        setMode(locked, S_IXUSR); // may be passed through, not read
        {
            PermissionsEnforced enforced;
            ASSERT_TRUE(enforced.ok());
            // Taken after the lock, so any change the action makes shows up in the comparison.
            const State before = state();
            switch (test.action) {
            case ClickInto:
                click(QStringLiteral("locked"));
                break;
            case DoubleClickInto:
                doubleClick(QStringLiteral("locked"));
                break;
            case OkOnIt:
                picker->OkSelectSpeedButton->click();
                break;
            case BackInto:
                picker->BackSpeedButton->click();
                break;
            }
            EXPECT_EQ(state(), before);
        }
        // Full rights come back before the next case and before the temporary root is removed.
        setMode(locked, S_IRWXU);
        // The message names the folder and the system's reason.
        EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("Error: unable to read folder.\n") + locked +
                                                QStringLiteral("\nPermission denied")});
    }
}

// A file that cannot be created is reported; the name dialog stays open with the name typed.
TEST_F(PickerTest, AFileThatCannotBeCreatedIsReportedAndTheDialogStays) {
    const struct {
        const char* what;
        bool vanished; // else the folder is read-only
        const char* reason;
    } cases[] = {
        {"the folder shown has vanished", true, "No such file or directory"},
        {"the folder shown is read-only", false, "Permission denied"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        dialogs.messages.clear();
        // Each case uses its own folder under root.
        const QString folder = at(QLatin1String(test.vanished ? "gone" : "readonly"));
        make(folder, {QStringLiteral("old.wsq")});
        picker->filters_string = QStringLiteral("*.wsq");
        browse(folder);
        picker->NewFileSpeedButton->click();
        picker->DialogEdit->setText(QStringLiteral("new.wsq"));
        // The folder is removed only after the dialog opened, so the picker still shows it.
        if (test.vanished) {
            ASSERT_TRUE(QDir(folder).removeRecursively());
        } else {
            // Read and search only, with no write, so files inside cannot be created.
            setMode(folder, S_IRUSR | S_IXUSR);
        }
        {
            PermissionsEnforced enforced;
            ASSERT_TRUE(enforced.ok());
            // The state is taken with the dialog open and "new.wsq" typed.
            const State before = state();
            picker->CreateSpeedButton->click();
            EXPECT_EQ(state(), before);
        }
        if (!test.vanished) {
            // Write access is restored so the temporary root can remove the folder.
            setMode(folder, S_IRWXU);
        }
        const QString target = folder + QStringLiteral("/new.wsq");
        EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("Error: unable to create file.\n") + target +
                                                QLatin1Char('\n') + QLatin1String(test.reason)});
        // No file is left behind when the failure is reported.
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_FALSE(picker->Dialog->isHidden());
        EXPECT_EQ(picker->DialogEdit->text(), QStringLiteral("new.wsq"));
        // Closes the dialog so the next case starts without it.
        picker->CancelSpeedButton->click();
    }
}

// The first click of a double click already enters the folder; the second must not then act on
// whatever the new list holds under the pointer.
TEST_F(PickerTest, DoubleClickOnAFolderEntersItOnce) {
    // outer holds only inner, so a second entry would show an empty list and change the path.
    make(root.path(), {QStringLiteral("outer/inner/")});
    browse(root.path());
    doubleClick(QStringLiteral("outer"));
    // The path stays at outer, not outer/inner.
    EXPECT_EQ(picker->PathEdit->text(), at(QStringLiteral("outer")));
    EXPECT_EQ(picker->selected_file_or_directory_string, at(QStringLiteral("outer")));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("inner")});
}
