// Starts the window, or hands the sources to the window already running.  Any number of file paths
// and web addresses may follow the program's name; each is opened in turn.
#include "single_instance.h"
#include "sulcara_main_form.h"
#include "wsq.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Veltrano"));
    QCoreApplication::setApplicationName(QStringLiteral("Sulcara"));
    // Lets the desktop match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.veltrano.Sulcara"));
    // An open or save in the window is one conversion at a time: the codec may take a second core.
    // Batch and certification workers run on threads of their own and keep the default of one.
    wsq_set_threads(2);

    const QStringList sources = sulcara::platform::sourcesFromArguments(QCoreApplication::arguments().mid(1));
    if (sulcara::platform::handOverToRunningInstance(sources)) return 0;

    TSulcaraMainForm window;
    sulcara::platform::InstanceServer instance;
    QObject::connect(&instance, &sulcara::platform::InstanceServer::sourcesReceived, &window,
                     &TSulcaraMainForm::OpenHandedOverSources);
    if (!instance.listen())
        qWarning("Cannot listen on %s: a later launch opens a window of its own.",
                 qPrintable(sulcara::platform::instanceSocketPath()));
    window.show();
    window.OpenHandedOverSources(sources);
    return QApplication::exec();
}
