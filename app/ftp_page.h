// The FTP server in the window: the Menu tab's StartFTPButton and FTPLogMemo drive one server,
// and a small window of its own, reached from the Tools menu, holds its settings.  Settings are
// kept between runs; the account's password only as its salted hash.
#pragma once

#include "ftp_server.h"

#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QToolButton;
class TSulcaraMainForm;

class FtpPage : public QWidget {
    Q_OBJECT
  public:
    explicit FtpPage(TSulcaraMainForm& window);
    ~FtpPage() override;

    // ---- Handlers ----
    // Starts the server with the settings on the page, or stops it when it runs.
    void StartFTPButtonClick();
    void OpenFTPRootFolderSpeedButtonClick();
    void folderChosen(const QString& path);

    bool isRunning() const;
    // Stops the server (the window is closing).
    void stop();
    // The settings as the page shows them (the stored hash stands for an untouched password field).
    sulcara::ftp::ServerSettings settingsFromPage() const;
    // Keeps the page's settings for the next run; a typed password is replaced by its hash.
    // False (with a message) when the password could not be hashed.
    bool saveSettings();
    sulcara::ftp::FtpServer& server() { return server_; }

    // ---- Controls ----
    QLineEdit* FTPRootFolderEdit = nullptr;
    QToolButton* OpenFTPRootFolderSpeedButton = nullptr;
    QLineEdit* FTPAddressEdit = nullptr;
    QSpinBox* FTPPortSpinBox = nullptr;
    QLineEdit* FTPUserNameEdit = nullptr;
    QLineEdit* FTPPasswordEdit = nullptr;
    QCheckBox* FTPAnonymousCheckBox = nullptr;
    QLineEdit* FTPCertificateEdit = nullptr;
    QLineEdit* FTPKeyEdit = nullptr;
    QSpinBox* FTPMaxClientsSpinBox = nullptr;
    QLabel* FTPStatusLabel = nullptr;

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    void build();
    void loadSettings();
    void appendLog(const QString& line);
    void setRunning(bool running);

    TSulcaraMainForm& window_;
    sulcara::ftp::FtpServer server_;
    QString storedPasswordHash_;
};
