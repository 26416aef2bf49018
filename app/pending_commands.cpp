// Commands whose buttons are on the window already but whose work arrives with later parts of the
// program: the batch converter's run and folder buttons, the NIST Type-8 open and save, the
// certification runs and the FTP server.  Until then each is an empty, clearly named slot.
#include "sulcara_main_form.h"

#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

void TSulcaraMainForm::connectPendingCommands() {
    connect(InputFileFormatsListBox, &QListWidget::itemChanged, this,
            &TSulcaraMainForm::InputFileFormatsListBoxChangeCheck);
    connect(OpenInputDirectorySpeedButton, &QToolButton::clicked, this,
            &TSulcaraMainForm::OpenInputDirectorySpeedButtonClick);
    connect(OpenOutputDirectorySpeedButton, &QToolButton::clicked, this,
            &TSulcaraMainForm::OpenOutputDirectorySpeedButtonClick);
    connect(StartConversionButton, &QPushButton::clicked, this,
            &TSulcaraMainForm::StartConversionButtonClick);
    connect(StopConversionButton, &QPushButton::clicked, this, &TSulcaraMainForm::StopConversionButtonClick);
    connect(NISTType8OpenButton, &QPushButton::clicked, this, &TSulcaraMainForm::NISTType8OpenButtonClick);
    connect(NISTType8SaveButton, &QPushButton::clicked, this, &TSulcaraMainForm::NISTType8SaveButtonClick);
    connect(CertifyDecodeWSQintoPGMButton, &QPushButton::clicked, this,
            &TSulcaraMainForm::CertifyDecodeWSQintoPGMButtonClick);
    connect(CertifyEncodePGMintoWSQButton, &QPushButton::clicked, this,
            &TSulcaraMainForm::CertifyEncodePGMintoWSQButtonClick);
    connect(StartFTPButton, &QPushButton::clicked, this, &TSulcaraMainForm::StartFTPButtonClick);
}

// Pending: the batch converter.
void TSulcaraMainForm::InputFileFormatsListBoxChangeCheck() {}
void TSulcaraMainForm::OpenInputDirectorySpeedButtonClick() {}
void TSulcaraMainForm::OpenOutputDirectorySpeedButtonClick() {}
void TSulcaraMainForm::StartConversionButtonClick() {}

// No run reads the flag; the button is disabled from start-up on.
void TSulcaraMainForm::StopConversionButtonClick() {
    StopRequested = true;
    StopConversionButton->setEnabled(false);
    StartConversionButton->setEnabled(true);
}

// Pending: NIST Type-8 signature data.
void TSulcaraMainForm::NISTType8OpenButtonClick() {}
void TSulcaraMainForm::NISTType8SaveButtonClick() {}

// Pending: certification runs (their buttons are hidden).
void TSulcaraMainForm::CertifyDecodeWSQintoPGMButtonClick() {}
void TSulcaraMainForm::CertifyEncodePGMintoWSQButtonClick() {}

// Pending: the FTP server (its button is hidden).
void TSulcaraMainForm::StartFTPButtonClick() {}
