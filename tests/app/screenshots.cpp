// Grabs each tab of the window, with a picture open, into PNG files for looking at the layout:
//   sulcara-screenshots OUTPUT_FOLDER [PICTURE]
#include "image_view.h"
#include "sulcara_main_form.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QThread>
#include <QToolButton>

namespace {
void settle() {
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
}

void grab(TSulcaraMainForm& window, const QString& folder, const QString& name) {
    settle();
    window.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}
} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Veltrano"));
    QCoreApplication::setApplicationName(QStringLiteral("Sulcara"));
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2) return 2;
    const QString folder = arguments[1];
    QDir().mkpath(folder);

    TSulcaraMainForm window;
    window.show();
    grab(window, folder, QStringLiteral("1-menu"));
    if (arguments.size() > 2) window.OnOpenFile(arguments[2]);
    grab(window, folder, QStringLiteral("2-image"));
    window.MoreLessCornerButton->click();
    grab(window, folder, QStringLiteral("3-image-expanded-panel"));
    window.SaveButtonClick();
    grab(window, folder, QStringLiteral("4-save-panel"));
    window.CancelButtonClick();
    window.SulcaraTabControl->setCurrentWidget(window.TabItemConverter);
    grab(window, folder, QStringLiteral("5-converter"));
    window.MenuNISTType8DataConverterClick();
    grab(window, folder, QStringLiteral("6-type8"));
    window.SulcaraTabControl->setCurrentWidget(window.TabItemAbout);
    grab(window, folder, QStringLiteral("7-about"));
    window.resize(1200, 800);
    window.SulcaraTabControl->setCurrentWidget(window.TabItemImage);
    grab(window, folder, QStringLiteral("8-image-large-window"));
    window.OriginalSizeSpeedButton->click();
    grab(window, folder, QStringLiteral("9-image-original-size"));
    return 0;
}
