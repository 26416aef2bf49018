// Where the open and save dialogs start: a save goes next to the picture by default, and the
// folder last used is remembered between runs.
#include "sulcara_main_form.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

const QString kLastFolderKey = QStringLiteral("Dialogs/LastFolder");

QString firstExistingFolder(std::initializer_list<QStandardPaths::StandardLocation> locations) {
    for (QStandardPaths::StandardLocation location : locations) {
        const QString folder = QStandardPaths::writableLocation(location);
        if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
    }
    return QDir::homePath();
}

} // namespace

QString TSulcaraMainForm::dialogFolder(bool forSave) const {
    if (forSave && !CurrentPicturePath.isEmpty()) {
        const QString folder = QFileInfo(CurrentPicturePath).absolutePath();
        if (QFileInfo(folder).isDir()) return folder;
    }
    const QString last = QSettings().value(kLastFolderKey).toString();
    if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
    return firstExistingFolder({QStandardPaths::PicturesLocation, QStandardPaths::DocumentsLocation});
}

void TSulcaraMainForm::rememberDialogFolder(const QString& chosenPath) {
    QSettings().setValue(kLastFolderKey, QFileInfo(chosenPath).absolutePath());
}
