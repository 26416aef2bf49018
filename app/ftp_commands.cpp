// The FTP server in the window: the Menu tab's button and the Tools menu reach one page.
#include "ftp_page.h"
#include "sulcara_main_form.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

void TSulcaraMainForm::connectFtpCommands() {
    connect(StartFTPButton, &QPushButton::clicked, this, &TSulcaraMainForm::StartFTPButtonClick);
    connect(MenuFTPServer, &QAction::triggered, this, &TSulcaraMainForm::MenuFTPServerClick);
}

void TSulcaraMainForm::StartFTPButtonClick() {
    Ftp->StartFTPButtonClick();
}

// Shows the button and the log on the Menu tab, and the settings beside them.
void TSulcaraMainForm::MenuFTPServerClick() {
    StartFTPButton->show();
    FTPLogMemo->show();
    showTabPage(TabItemMenu);
    Ftp->show();
    Ftp->raise();
    Ftp->activateWindow();
}
