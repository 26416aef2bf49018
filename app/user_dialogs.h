// Every modal question the window asks goes through this interface, so that tests can answer
// them from a script instead of blocking on a real dialog.
#pragma once

#include <QString>

class QWidget;

class UserDialogs {
  public:
    virtual ~UserDialogs() = default;

    // A modal message box with one OK button.
    virtual void showMessage(QWidget* parent, const QString& text) = 0;

    // The open dialog: filter in Qt's "name (masks);;..." form, the first entry preselected,
    // showing `folder` first.  Returns the chosen path, or an empty string when the user cancels.
    virtual QString getOpenFileName(QWidget* parent, const QString& filter, const QString& folder) = 0;

    // The save dialog: one filter entry; defaultSuffix (without dot) is added to a bare name.
    // Returns the chosen path, or an empty string when the user cancels.
    virtual QString getSaveFileName(QWidget* parent, const QString& filter, const QString& defaultSuffix,
                                    const QString& folder) = 0;
};

// The real dialogs: QMessageBox and QFileDialog.
class WidgetUserDialogs : public UserDialogs {
  public:
    void showMessage(QWidget* parent, const QString& text) override;
    QString getOpenFileName(QWidget* parent, const QString& filter, const QString& folder) override;
    QString getSaveFileName(QWidget* parent, const QString& filter, const QString& defaultSuffix,
                            const QString& folder) override;
};
