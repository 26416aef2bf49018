/*
 * Implements the real dialogs: a message box that forces an arrow pointer while it is open, and
 * open and save file dialogs that share one caption and give back either the first selected path
 * or an empty string.
 */
#include "user_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace {
const QString kCaption = QStringLiteral("Veltrano Sulcara");
}

void WidgetUserDialogs::showMessage(QWidget* parent, const QString& text) {
    // A message during a busy phase still gets the ordinary pointer over its button.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    QMessageBox box(QMessageBox::NoIcon, kCaption, text, QMessageBox::Ok, parent);
    box.exec();
    // This restore pairs with the setOverrideCursor above, so the cursor that was showing before
    // the box returns once the box closes.
    QApplication::restoreOverrideCursor();
}

QString WidgetUserDialogs::getOpenFileName(QWidget* parent, const QString& filter, const QString& folder) {
    QFileDialog dialog(parent, kCaption, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // A cancel and an accepted dialog with no selection both give an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().constFirst();
}

QString WidgetUserDialogs::getSaveFileName(QWidget* parent, const QString& filter,
                                           const QString& defaultSuffix, const QString& folder) {
    QFileDialog dialog(parent, kCaption, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().constFirst();
}
