// Prints the MIME type QMimeDatabase gives each file named on the command line, one a line.
#include <QCoreApplication>
#include <QMimeDatabase>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QMimeDatabase mimeTypes;
    const QStringList files = QCoreApplication::arguments().mid(1);
    for (const QString& file : files)
        std::printf("%s\n", qPrintable(mimeTypes.mimeTypeForFile(file).name()));
    return 0;
}
