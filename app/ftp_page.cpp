/*
 * Holds the FTP server's settings window and drives one sulcara::ftp::FtpServer from the main
 * form's StartFTPButton, writing the server's log lines into the main form's FTPLogMemo. Settings
 * live in the application's QSettings under "FTP/"; the password is never loaded back, only its
 * hash, kept in storedPasswordHash_. Starting first runs saveSettings, so a typed password becomes
 * a hash, then reads the page through settingsFromPage and hands that to the server. While the
 * server runs, setRunning disables every settings control, so the page cannot drift from what is
 * being served. Hiding the window saves the settings, but only while the server is stopped.
 */
#include "ftp_page.h"

#include "converter_page.h"
#include "password_hash.h"
#include "sulcara_main_form.h"
#include "user_dialogs.h"
#include "widget_builders.h"

#include <QCheckBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

namespace keys {
// This page reads kMaxPerAddress and kIdleTimeout but never writes them, so they change only in
// the stored settings themselves.
const QString kRoot = QStringLiteral("FTP/RootFolder");
const QString kAddress = QStringLiteral("FTP/ListenAddress");
const QString kPort = QStringLiteral("FTP/Port");
const QString kUser = QStringLiteral("FTP/UserName");
const QString kPasswordHash = QStringLiteral("FTP/PasswordHash");
const QString kAnonymous = QStringLiteral("FTP/AnonymousReadOnly");
const QString kCertificate = QStringLiteral("FTP/CertificateFile");
const QString kKey = QStringLiteral("FTP/KeyFile");
const QString kMaxClients = QStringLiteral("FTP/MaxConnections");
const QString kMaxPerAddress = QStringLiteral("FTP/MaxConnectionsPerAddress");
const QString kIdleTimeout = QStringLiteral("FTP/IdleTimeoutSeconds");
} // namespace keys

// Captions of the main form's StartFTPButton, swapped by setRunning.
const QString kStartCaption = QStringLiteral("Start FTP server");
const QString kStopCaption = QStringLiteral("Stop FTP server");

// A stored limit, or the default when the stored value is missing or not a positive number.
int positiveSetting(const QSettings& settings, const QString& key, int fallback) {
    // Example: a stored "0", "-5" or "abc", or no value at all, gives fallback; a stored "12"
    // gives 12.
    bool ok = false;
    const int value = settings.value(key).toInt(&ok);
    return ok && value > 0 ? value : fallback;
}

} // namespace

// Qt::Window makes this a top-level window of its own that the main form still owns. build comes
// first because loadSettings and setRunning write into the widgets it creates.
FtpPage::FtpPage(TSulcaraMainForm& window) : QWidget(&window, Qt::Window), window_(window) {
    setObjectName(QStringLiteral("FtpPage"));
    setWindowTitle(QStringLiteral("FTP server"));
    build();
    loadSettings();
    connect(&server_, &sulcara::ftp::FtpServer::logLine, this, &FtpPage::appendLog);
    // Sets the button caption and the status text and enables the fields, even though nothing runs
    // yet.
    setRunning(false);
}

FtpPage::~FtpPage() {
    // stop returns at once when the server is not running.
    stop();
}

void FtpPage::build() {
    auto* rootRow = new QHBoxLayout;
    OpenFTPRootFolderSpeedButton = folderButton(this, "OpenFTPRootFolderSpeedButton");
    FTPRootFolderEdit = named(new QLineEdit(this), "FTPRootFolderEdit");
    rootRow->addWidget(OpenFTPRootFolderSpeedButton);
    rootRow->addWidget(FTPRootFolderEdit, 1);

    FTPAddressEdit = named(new QLineEdit(this), "FTPAddressEdit");
    FTPAddressEdit->setPlaceholderText(QStringLiteral("127.0.0.1"));
    FTPPortSpinBox = named(new QSpinBox(this), "FTPPortSpinBox");
    // 0 is allowed; the status text later shows the real port through serverPort.
    FTPPortSpinBox->setRange(0, 65535);
    FTPPortSpinBox->setToolTip(QStringLiteral("0 takes any free port"));
    FTPUserNameEdit = named(new QLineEdit(this), "FTPUserNameEdit");
    FTPUserNameEdit->setPlaceholderText(QStringLiteral("no account"));
    FTPPasswordEdit = named(new QLineEdit(this), "FTPPasswordEdit");
    FTPPasswordEdit->setEchoMode(QLineEdit::Password);
    FTPAnonymousCheckBox =
        named(new QCheckBox(QStringLiteral("Anonymous log-in (read-only: anonymous, ftp, guest)"), this),
              "FTPAnonymousCheckBox");
    FTPCertificateEdit = named(new QLineEdit(this), "FTPCertificateEdit");
    FTPCertificateEdit->setPlaceholderText(QStringLiteral("PEM file; with a key, clients can use TLS"));
    FTPKeyEdit = named(new QLineEdit(this), "FTPKeyEdit");
    FTPKeyEdit->setPlaceholderText(QStringLiteral("PEM file"));
    FTPMaxClientsSpinBox = named(new QSpinBox(this), "FTPMaxClientsSpinBox");
    // A stored value above 1000 is pulled back into this range when loadSettings sets it.
    FTPMaxClientsSpinBox->setRange(1, 1000);
    FTPStatusLabel = named(new QLabel(this), "FTPStatusLabel");
    FTPStatusLabel->setWordWrap(true);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Root folder"), rootRow);
    form->addRow(QStringLiteral("Address"), FTPAddressEdit);
    form->addRow(QStringLiteral("Port"), FTPPortSpinBox);
    form->addRow(QStringLiteral("User name"), FTPUserNameEdit);
    form->addRow(QStringLiteral("Password"), FTPPasswordEdit);
    form->addRow(QString(), FTPAnonymousCheckBox);
    form->addRow(QStringLiteral("Certificate"), FTPCertificateEdit);
    form->addRow(QStringLiteral("Key"), FTPKeyEdit);
    form->addRow(QStringLiteral("Most clients"), FTPMaxClientsSpinBox);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(FTPStatusLabel);
    layout->addStretch(1);
    resize(520, 360);

    // The picker answers through folderChosen.
    connect(OpenFTPRootFolderSpeedButton, &QToolButton::clicked, this,
            &FtpPage::OpenFTPRootFolderSpeedButtonClick);
}

void FtpPage::loadSettings() {
    const QSettings settings;
    FTPRootFolderEdit->setText(settings.value(keys::kRoot, sulcara::ftp::defaultRootFolder()).toString());
    FTPAddressEdit->setText(settings.value(keys::kAddress, QStringLiteral("127.0.0.1")).toString());
    bool portOk = false;
    const int port = settings.value(keys::kPort).toInt(&portOk);
    // A missing, non-numeric or out-of-range port falls back to kDefaultPort.
    FTPPortSpinBox->setValue(portOk && port >= 0 && port <= 65535 ? port : sulcara::ftp::kDefaultPort);
    FTPUserNameEdit->setText(settings.value(keys::kUser).toString());
    storedPasswordHash_ = settings.value(keys::kPasswordHash).toString();
    // A stored value that isPasswordHash rejects is dropped, and the page then reports the
    // password as not set.
    if (!sulcara::ftp::isPasswordHash(storedPasswordHash_)) storedPasswordHash_.clear();
    // The field always starts empty; its placeholder only tells whether a hash is kept.
    FTPPasswordEdit->clear();
    FTPPasswordEdit->setPlaceholderText(storedPasswordHash_.isEmpty() ? QStringLiteral("not set")
                                                                      : QStringLiteral("unchanged"));
    FTPAnonymousCheckBox->setChecked(settings.value(keys::kAnonymous, false).toBool());
    FTPCertificateEdit->setText(settings.value(keys::kCertificate).toString());
    FTPKeyEdit->setText(settings.value(keys::kKey).toString());
    FTPMaxClientsSpinBox->setValue(
        positiveSetting(settings, keys::kMaxClients, sulcara::ftp::kDefaultMaxConnections));
}

sulcara::ftp::ServerSettings FtpPage::settingsFromPage() const {
    sulcara::ftp::ServerSettings settings;
    settings.rootFolder = FTPRootFolderEdit->text().trimmed();
    const QString address = FTPAddressEdit->text().trimmed();
    settings.listenAddress = address.isEmpty() ? QStringLiteral("127.0.0.1") : address;
    settings.port = static_cast<quint16>(FTPPortSpinBox->value());
    settings.userName = FTPUserNameEdit->text().trimmed();
    // This is the hash from the last save, not the typed field, so a password typed but not yet
    // saved is not in these settings; StartFTPButtonClick runs saveSettings first for that reason.
    settings.passwordHash = storedPasswordHash_;
    settings.anonymousReadOnly = FTPAnonymousCheckBox->isChecked();
    settings.certificateFile = FTPCertificateEdit->text().trimmed();
    settings.keyFile = FTPKeyEdit->text().trimmed();
    // The per-address limit and the idle timeout have no controls; they are read from storage on
    // every call.
    const QSettings stored;
    settings.limits.maxConnections = FTPMaxClientsSpinBox->value();
    settings.limits.maxConnectionsPerAddress =
        positiveSetting(stored, keys::kMaxPerAddress, sulcara::ftp::kDefaultMaxPerAddress);
    settings.limits.idleTimeoutSeconds =
        positiveSetting(stored, keys::kIdleTimeout, sulcara::ftp::kDefaultIdleTimeoutSeconds);
    return settings;
}

bool FtpPage::saveSettings() {
    const QString typed = FTPPasswordEdit->text();
    // An empty field leaves the stored hash as it is.
    if (!typed.isEmpty()) {
        const QString hash = sulcara::ftp::makePasswordHash(typed);
        // An empty hash means hashing failed. Returning here writes nothing and leaves the typed
        // password in the field.
        if (hash.isEmpty()) {
            window_.dialogs().showMessage(this, QStringLiteral("Unable to store the FTP password: the "
                                                               "system gave no random numbers."));
            return false;
        }
        storedPasswordHash_ = hash;
        FTPPasswordEdit->clear();
        FTPPasswordEdit->setPlaceholderText(QStringLiteral("unchanged"));
    }
    // Built after the new hash is stored, so page.passwordHash already holds it.
    const sulcara::ftp::ServerSettings page = settingsFromPage();
    QSettings settings;
    settings.setValue(keys::kRoot, page.rootFolder);
    settings.setValue(keys::kAddress, page.listenAddress);
    settings.setValue(keys::kPort, int(page.port));
    settings.setValue(keys::kUser, page.userName);
    settings.setValue(keys::kPasswordHash, storedPasswordHash_);
    settings.setValue(keys::kAnonymous, page.anonymousReadOnly);
    settings.setValue(keys::kCertificate, page.certificateFile);
    settings.setValue(keys::kKey, page.keyFile);
    // Only the overall client limit is written; the other two limits stay as they are stored.
    settings.setValue(keys::kMaxClients, page.limits.maxConnections);
    return true;
}

void FtpPage::hideEvent(QHideEvent* event) {
    // While the server runs the fields are disabled and apply only at the next start, so nothing
    // is saved then.
    if (!isRunning()) saveSettings();
    QWidget::hideEvent(event);
}

// ---- Start and stop ----

void FtpPage::StartFTPButtonClick() {
    // A second click on the same button stops the server.
    if (isRunning()) {
        server_.stop();
        setRunning(false);
        return;
    }
    // A failed hash has already shown its message, so the server is not started.
    if (!saveSettings()) return;
    const sulcara::ftp::ServerSettings settings = settingsFromPage();
    // The log is cleared before the start, so a failure line appears on its own.
    window_.FTPLogMemo->clear();
    const QString failure = server_.start(settings);
    // start returns an empty string on success and the reason text otherwise.
    if (!failure.isEmpty()) {
        appendLog(failure);
        setRunning(false);
        window_.dialogs().showMessage(&window_, QStringLiteral("Unable to start the FTP server: ") + failure);
        return;
    }
    // An empty root field stands for defaultRootFolder; the status text reads FTPRootDirectory.
    window_.FTPRootDirectory =
        settings.rootFolder.isEmpty() ? sulcara::ftp::defaultRootFolder() : settings.rootFolder;
    // Called after FTPRootDirectory is set, because the status label shows it.
    setRunning(true);
}

void FtpPage::stop() {
    // Returns without touching the widgets when nothing runs.
    if (!server_.isRunning()) return;
    server_.stop();
    setRunning(false);
}

bool FtpPage::isRunning() const {
    return server_.isRunning();
}

void FtpPage::setRunning(bool running) {
    window_.StartFTPButton->setText(running ? kStopCaption : kStartCaption);
    // The folder button and the password field are included too, so nothing can be edited while
    // serving.
    for (QWidget* field : std::initializer_list<QWidget*>{
             FTPRootFolderEdit, OpenFTPRootFolderSpeedButton, FTPAddressEdit, FTPPortSpinBox, FTPUserNameEdit,
             FTPPasswordEdit, FTPAnonymousCheckBox, FTPCertificateEdit, FTPKeyEdit, FTPMaxClientsSpinBox})
        field->setEnabled(!running);
    // The address and port come from the running server, not from the fields, so a port of 0 shows
    // the port actually taken.
    FTPStatusLabel->setText(
        running
            ? QStringLiteral("Serving %1 on %2:%3. Stop the server to change its settings.")
                  .arg(QDir::toNativeSeparators(window_.FTPRootDirectory), server_.serverAddress().toString())
                  .arg(server_.serverPort())
            : QStringLiteral("Stopped. Start and stop the server with the \"Start FTP server\" button "
                             "on the Menu tab; these settings apply at the next start."));
}

void FtpPage::appendLog(const QString& line) {
    // Both server log lines and start failures land in the main form's memo, not in this window.
    window_.FTPLogMemo->appendPlainText(line);
}

// ---- Root folder, through the in-app picker ----

void FtpPage::OpenFTPRootFolderSpeedButtonClick() {
    // kPickerTargetFtpRoot tells the main form where the chosen path belongs; it returns through
    // folderChosen.
    window_.pickFolder(kPickerTargetFtpRoot);
}

void FtpPage::folderChosen(const QString& path) {
    // Only the field changes; the folder is stored at the next save.
    FTPRootFolderEdit->setText(path);
}
