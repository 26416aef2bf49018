#include "user_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {
const QString kCaption = QStringLiteral("Veltrano Sulcara");
}

void WidgetUserDialogs::showMessage(QWidget* parent, const QString& text) {
    // A message during a busy phase still gets the ordinary pointer over its button.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    QMessageBox box(QMessageBox::NoIcon, kCaption, text, QMessageBox::Ok, parent);
    box.exec();
    QApplication::restoreOverrideCursor();
}

QString WidgetUserDialogs::getOpenFileName(QWidget* parent, const QString& filter) {
    QFileDialog dialog(parent, kCaption, lastOpenFolder_, filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    const QString chosen = dialog.selectedFiles().constFirst();
    lastOpenFolder_ = QFileInfo(chosen).absolutePath();
    return chosen;
}

QString WidgetUserDialogs::getSaveFileName(QWidget* parent, const QString& filter,
                                           const QString& defaultSuffix) {
    QFileDialog dialog(parent, kCaption, lastSaveFolder_, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    const QString chosen = dialog.selectedFiles().constFirst();
    lastSaveFolder_ = QFileInfo(chosen).absolutePath();
    return chosen;
}
