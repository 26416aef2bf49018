// One window per user session: a second launch of the program hands its files and addresses to the
// window already running and ends.
//
// The running window listens on a local socket that only its user can reach (in the user's runtime
// folder when there is one, else in the temporary folder with owner-only access).  A launch sends
// its list of sources as one length-prefixed message and waits for the window's one-byte answer,
// which the window gives as soon as it has the list, before it opens anything.
#pragma once

#include <QObject>
#include <QStringList>

class QLocalServer;

namespace sulcara::platform {

// The socket's path for this user; overridable with SULCARA_INSTANCE_SOCKET (tests run several
// sessions side by side).
QString instanceSocketPath();

// Gives the sources to the running window.  True when a window took them; false when none runs or
// it did not answer within the time given (the caller then starts a window of its own).
bool handOverToRunningInstance(const QStringList& sources, int timeoutMs = 800);

// What a launch passes on: web addresses as they are, file:// addresses as local paths, other
// arguments as absolute paths (the running window has another working folder).
QStringList sourcesFromArguments(const QStringList& arguments);

bool isWebAddress(const QString& source);

// The running window's side.
class InstanceServer : public QObject {
    Q_OBJECT
  public:
    explicit InstanceServer(QObject* parent = nullptr);
    ~InstanceServer() override;

    // Starts listening; a socket left behind by a window that died is replaced.  False when the
    // socket cannot be made (the window then simply runs without the hand-over).
    bool listen();

  signals:
    // A later launch's sources (possibly none: it asks the window to come to the front).
    void sourcesReceived(const QStringList& sources);

  private:
    void acceptConnection();
    QLocalServer* server_ = nullptr;
};

} // namespace sulcara::platform
