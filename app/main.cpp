// Starts the window; a file path or a web address on the command line is opened in it.
#include "sulcara_main_form.h"

#include <QApplication>
#include <QUrl>

namespace {
bool isWebAddress(const QString& argument) {
    const QUrl url(argument);
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}
} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Veltrano"));
    QCoreApplication::setApplicationName(QStringLiteral("Sulcara"));

    TSulcaraMainForm window;
    window.show();
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (!arguments.isEmpty()) {
        const QString source = arguments.constFirst();
        if (isWebAddress(source))
            window.OnOpenURL(source);
        else
            window.OnOpenFile(source);
    }
    return QApplication::exec();
}
