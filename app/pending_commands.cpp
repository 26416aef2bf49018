// Commands whose buttons are on the window already but whose work arrives with later parts of the
// program: the FTP server.  Until then it is an empty, clearly named slot.
#include "sulcara_main_form.h"

#include <QPushButton>

void TSulcaraMainForm::connectPendingCommands() {
    connect(StartFTPButton, &QPushButton::clicked, this, &TSulcaraMainForm::StartFTPButtonClick);
}

// Pending: the FTP server (its button is hidden).
void TSulcaraMainForm::StartFTPButtonClick() {}
