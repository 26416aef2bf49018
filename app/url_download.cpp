// Fetching a picture from an http or https address for the open pipeline.  The request blocks
// the window (it still repaints) until the whole body has arrived or the transfer failed.
#include "sulcara_main_form.h"

#include "file_io.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace {

const QByteArray kUserAgent = QByteArrayLiteral("Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.0; SLCC1");
const QByteArray kAcceptHeader =
    QByteArrayLiteral("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
constexpr int kConnectTimeoutMs = 1000;
// A server that stops sending for this long is given up, so a stalled transfer cannot hold the
// window for ever.
constexpr int kStallTimeoutMs = 30000;

bool isWebAddress(const QUrl& url) {
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

} // namespace

bool TSulcaraMainForm::downloadInto(const QString& address, QByteArray* body) {
    DownloadURL = address;
    const QUrl url(address, QUrl::StrictMode);
    if (!isWebAddress(url)) return false;

    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", kUserAgent);
    request.setRawHeader("Accept", kAcceptHeader);
    request.setTransferTimeout(kStallTimeoutMs);
    QNetworkReply* reply = IdHTTP1->get(request);

    // A server that has not taken the request within the time-out is given up; once the request
    // is sent, the body may take as long as it needs.
    QTimer connectTimeout;
    connectTimeout.setSingleShot(true);
    QObject::connect(&connectTimeout, &QTimer::timeout, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::requestSent, &connectTimeout, &QTimer::stop);
    // No picture file is larger than the largest input file: a body that announces or reaches
    // more is given up before it fills the memory.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > sulcara::kLargestInputFile || total > sulcara::kLargestInputFile) reply->abort();
    });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connectTimeout.start(kConnectTimeoutMs);
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);

    const bool ok = reply->error() == QNetworkReply::NoError;
    if (ok) *body = reply->readAll();
    reply->deleteLater();
    return ok;
}
