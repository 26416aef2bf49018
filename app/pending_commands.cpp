// Commands whose buttons are on the window already but whose work arrives with later parts of the
// program: the NIST Type-8 open and save and the FTP server.  Until then each is an empty, clearly named
// slot.
#include "sulcara_main_form.h"

#include <QPushButton>

void TSulcaraMainForm::connectPendingCommands() {
    connect(NISTType8OpenButton, &QPushButton::clicked, this, &TSulcaraMainForm::NISTType8OpenButtonClick);
    connect(NISTType8SaveButton, &QPushButton::clicked, this, &TSulcaraMainForm::NISTType8SaveButtonClick);
    connect(StartFTPButton, &QPushButton::clicked, this, &TSulcaraMainForm::StartFTPButtonClick);
}

// Pending: NIST Type-8 signature data.
void TSulcaraMainForm::NISTType8OpenButtonClick() {}
void TSulcaraMainForm::NISTType8SaveButtonClick() {}

// Pending: the FTP server (its button is hidden).
void TSulcaraMainForm::StartFTPButtonClick() {}
