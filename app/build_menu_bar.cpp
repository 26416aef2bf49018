// The menu bar, with the standard shortcuts of the platform for its commands.
#include "sulcara_main_form.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace {
// Names the action so it can be looked up by object name. UnknownKey means "no shortcut", so such
// items are left without one. A standard key maps to the platform's own binding: for example, Open
// is Ctrl+O on Windows and Linux and Cmd+O on macOS.
QAction* addItem(QMenu* menu, const char* name, const QString& text, QKeySequence::StandardKey shortcut) {
    QAction* action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    if (shortcut != QKeySequence::UnknownKey) action->setShortcut(shortcut);
    return action;
}

// Menus appear on the bar in the order this is called, and each one is named for lookup by object
// name.
QMenu* addMenu(QMenuBar* bar, const char* name, const QString& title) {
    QMenu* menu = bar->addMenu(title);
    menu->setObjectName(QLatin1String(name));
    return menu;
}
} // namespace

void TSulcaraMainForm::buildMenuBar() {
    // QMainWindow::menuBar creates the window's bar on the first call and returns that same bar on
    // later calls.
    SulcaraMainMenu = menuBar();
    SulcaraMainMenu->setObjectName(QStringLiteral("SulcaraMainMenu"));

    MenuFile = addMenu(SulcaraMainMenu, "MenuFile", QStringLiteral("File"));
    MenuOpenImage = addItem(MenuFile, "MenuOpenImage", QStringLiteral("Open Image"), QKeySequence::Open);
    MenuSaveImage = addItem(MenuFile, "MenuSaveImage", QStringLiteral("Save Image"), QKeySequence::Save);
    MenuFile->addSeparator();
    MenuExit = addItem(MenuFile, "MenuExit", QStringLiteral("Exit"), QKeySequence::Quit);
    // QuitRole lets Qt move Exit into the application menu on macOS; other platforms keep it where
    // it is.
    MenuExit->setMenuRole(QAction::QuitRole);

    MenuEdit = addMenu(SulcaraMainMenu, "MenuEdit", QStringLiteral("Edit"));
    MenuCopy = addItem(MenuEdit, "MenuCopy", QStringLiteral("Copy"), QKeySequence::Copy);
    MenuPaste = addItem(MenuEdit, "MenuPaste", QStringLiteral("Paste"), QKeySequence::Paste);

    NameView = addMenu(SulcaraMainMenu, "NameView", QStringLiteral("View"));
    MenuZoomToolbar =
        addItem(NameView, "MenuZoomToolbar", QStringLiteral("Show zoom toolbar"), QKeySequence::UnknownKey);
    // Being checkable, the item can show whether the zoom panel is visible, in addition to being a
    // command.
    MenuZoomToolbar->setCheckable(true);

    MenuTools = addMenu(SulcaraMainMenu, "MenuTools", QStringLiteral("Tools"));
    MenuFileConverter = addItem(MenuTools, "MenuFileConverter", QStringLiteral("File format converter"),
                                QKeySequence::UnknownKey);
    MenuNISTType8DataConverter =
        addItem(MenuTools, "MenuNISTType8DataConverter",
                QStringLiteral("NIST Type-8 signature image converter"), QKeySequence::UnknownKey);
    MenuWSQCertification = addItem(MenuTools, "MenuWSQCertification", QStringLiteral("WSQ certification..."),
                                   QKeySequence::UnknownKey);
    MenuFTPServer =
        addItem(MenuTools, "MenuFTPServer", QStringLiteral("FTP server..."), QKeySequence::UnknownKey);

    MenuHelp = addMenu(SulcaraMainMenu, "MenuHelp", QStringLiteral("Help"));
    MenuAboutSulcara =
        addItem(MenuHelp, "MenuAboutSulcara", QStringLiteral("About"), QKeySequence::UnknownKey);
    // AboutRole moves the item into the application menu on macOS, the same way QuitRole does for
    // Exit.
    MenuAboutSulcara->setMenuRole(QAction::AboutRole);
}
