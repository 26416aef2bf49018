// Grabs each tab of the window, with a picture open, into PNG files for looking at the layout:
//   sulcara-screenshots OUTPUT_FOLDER [PICTURE]
#include "certification_page.h"
#include "file_open_dialog/file_open_form.h"
#include "image_view.h"
#include "sulcara_main_form.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>

namespace {
// Runs the event loop twenty times with a 10 ms pause after each, about 200 ms in all. This lets
// events posted while handling earlier events, such as layout, paint and timer work, also be
// delivered before a grab.
void settle() {
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
}

// Settles first, so the file shows the state left by the step just before it rather than a
// half-painted one. The PNG format is chosen from the ".png" suffix added to the name.
void grab(QWidget& window, const QString& folder, const QString& name) {
    settle();
    window.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}
} // namespace

// Each grab shows the state left by the step before it, so the order matters. The numbered names
// keep the files sorted in the order they were taken.
int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // These are set before the window is built because the default QSettings and QStandardPaths
    // locations are derived from them.
    QCoreApplication::setOrganizationName(QStringLiteral("Veltrano"));
    QCoreApplication::setApplicationName(QStringLiteral("Sulcara"));
    const QStringList arguments = QCoreApplication::arguments();
    // Exits with 2 and prints nothing when no output folder is given.
    if (arguments.size() < 2) return 2;
    const QString folder = arguments[1];
    QDir().mkpath(folder);

    TSulcaraMainForm window;
    window.show();
    grab(window, folder, QStringLiteral("1-menu"));
    // The picture argument is optional; without it, the image grabs show the window with no
    // picture open.
    if (arguments.size() > 2) window.OnOpenFile(arguments[2]);
    grab(window, folder, QStringLiteral("2-image"));
    window.MoreLessCornerButton->click();
    grab(window, folder, QStringLiteral("3-image-expanded-panel"));
    window.SaveButtonClick();
    grab(window, folder, QStringLiteral("4-save-panel"));
    // Closes the save panel again so the later grabs do not show it.
    window.CancelButtonClick();
    window.SulcaraTabControl->setCurrentWidget(window.TabItemConverter);
    grab(window, folder, QStringLiteral("5-converter"));
    window.MenuNISTType8DataConverterClick();
    grab(window, folder, QStringLiteral("6-type8"));
    window.SulcaraTabControl->setCurrentWidget(window.TabItemAbout);
    grab(window, folder, QStringLiteral("7-about"));
    // The window is made larger and the Image tab brought back so the same page can be compared at
    // a bigger size.
    window.resize(1200, 800);
    window.SulcaraTabControl->setCurrentWidget(window.TabItemImage);
    grab(window, folder, QStringLiteral("8-image-large-window"));
    window.OriginalSizeSpeedButton->click();
    grab(window, folder, QStringLiteral("9-image-original-size"));

    // The in-app picker over a small folder of its own, then with its name dialog open.
    QTemporaryDir pickerFolder;
    // Names ending in '/' become folders and the rest become empty files. Upper- and lower-case
    // WSQ names and a text file give the picker's filters something to match and something to
    // leave out.
    for (const char* name :
         {"Scans/", "archive/", "Prints/", "left thumb.wsq", "right thumb.WSQ", "notes.txt"}) {
        const QString path = pickerFolder.filePath(QLatin1String(name));
        if (path.endsWith(QLatin1Char('/'))) {
            QDir().mkpath(path);
        } else {
            // The temporary QFile closes when the statement ends, leaving an empty file behind.
            QFile(path).open(QIODevice::WriteOnly);
        }
    }
    TFileOpenForm& picker = *window.FileOpenForm;
    picker.filters_string = QStringLiteral("*.wsq;*.png");
    picker.selected_file_or_directory_string = pickerFolder.path();
    // The folder is listed before show() so the first picker grab already has its entries.
    picker.GetListOfFilesAndDirectories(pickerFolder.path(), true);
    picker.show();
    grab(picker, folder, QStringLiteral("10-picker"));
    picker.NewFileSpeedButton->click();
    picker.DialogEdit->setText(QStringLiteral("scan:1"));
    grab(picker, folder, QStringLiteral("11-picker-name-dialog"));
    // Cancels the name dialog and hides the picker so it does not cover the certification grab.
    picker.CancelSpeedButton->click();
    picker.hide();

    window.MenuWSQCertificationClick();
    // The grab is taken of the Certification widget itself, not of the main window.
    grab(*window.Certification, folder, QStringLiteral("12-certification"));
    return 0;
}
