/*
 * Runs HTTP GETs over one network manager, several at a time, and reports each by an integer id. A
 * running request lives in m_transfers under its current reply; its outcome lives in m_results
 * under its id and stays readable after the transfer has ended. get() hands a URL to send(), whose
 * signal handlers look the reply up again and do nothing when its entry is gone. Timeouts, failed
 * writes and abort() record an error first and then abort the reply, so these endings meet in
 * replyFinished(), which follows a redirect through send() or goes on to finish().
 */
#include "update/chttp.h"

#include "base/debuglog.h"
#include "base/version.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace {

// Other 3xx codes, such as 304, are not followed and end as errors in replyFinished().
bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

constexpr int statusOk = 200;

} // namespace

CHttp::CHttp(QObject *parent) : QObject(parent) {}

CHttp::~CHttp()
{
    // Replies must not report into a half-destroyed client. The manager, their parent,
    // deletes them as it goes.
    const QList<QNetworkReply *> replies = m_transfers.keys();
    m_transfers.clear();
    for (QNetworkReply *reply : replies) {
        reply->disconnect(this);
        reply->abort();
    }
}

// Redirects are compared with these values as they arrive, so a change while a request runs also
// changes where it may be redirected.
void CHttp::setHost(const QString &host, quint16 port)
{
    m_host = host;
    m_port = port;
}

void CHttp::setProxy(const QNetworkProxy &proxy)
{
    m_manager.setProxy(proxy);
}

int CHttp::get(const QString &path, QIODevice *output)
{
    Transfer transfer;
    transfer.id = m_nextId++;
    transfer.output = output;
    m_results.insert(transfer.id, Result());
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(m_host);
    url.setPort(m_port);
    url.setPath(path); // decoded mode: anything odd in the path is percent-encoded
    debugLog(1, "<15>CHttp::get() %d %s\n", transfer.id, qPrintable(url.toString()));
    send(nullptr, transfer, url);
    return transfer.id;
}

// Starts a request, or its next hop after a redirect. The transfer is stored under the new reply:
// id, output and redirect count carry over, while the timer and headerSeen start afresh.
void CHttp::send(QNetworkReply *previous, Transfer transfer, const QUrl &url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Setting this header by hand keeps Qt from asking for compression and unpacking the body, so
    // the bytes counted in dataArrived() can be compared with Content-Length.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setRawHeader("User-Agent",
                         QStringLiteral("KVN Manager/%1").arg(displayVersion()).toLatin1());
    QNetworkReply *reply = m_manager.get(request);
    // From here on, late signals of the redirected reply find no entry and are dropped.
    if (previous)
        m_transfers.remove(previous);
    if (transfer.timer)
        transfer.timer->stop(); // the redirected reply's, which goes with it
    // Each reply has its own timer, which goes with it.
    transfer.timer = new QTimer(reply);
    transfer.timer->setSingleShot(true);
    connect(transfer.timer, &QTimer::timeout, this, [this, reply] { timeout(reply); });
    transfer.headerSeen = false;
    // With a header timeout of 0 the idle timeout also limits the wait for the head.
    transfer.timer->start(m_headerTimeoutMs > 0 ? m_headerTimeoutMs : m_idleTimeoutMs);
    m_transfers.insert(reply, transfer);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] { headerArrived(reply); });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { dataArrived(reply); });
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this, reply](qint64 done, qint64 total) {
                auto it = m_transfers.find(reply);
                if (it == m_transfers.end())
                    return;
                it->timer->start(m_idleTimeoutMs);
                if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == statusOk)
                    emit dataReadProgress(it->id, done, total);
            });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { replyFinished(reply); });
}

void CHttp::headerArrived(QNetworkReply *reply)
{
    auto it = m_transfers.find(reply);
    if (it == m_transfers.end() || it->headerSeen)
        return;
    it->headerSeen = true;
    it->timer->start(m_idleTimeoutMs);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString reason = QString::fromLatin1(
        reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
    debugLog(1, "<15>CHttp: %d status %d %s\n", it->id, status, qPrintable(reason));
    // Written for redirects too, and overwritten by the next hop's answer. A refused redirect
    // therefore keeps its 3xx status here, without a header signal.
    Result &result = m_results[it->id];
    result.status = status;
    result.reason = reason;
    if (!isRedirect(status))
        emit responseHeaderReceived(it->id, status, reason);
}

void CHttp::dataArrived(QNetworkReply *reply)
{
    auto it = m_transfers.find(reply);
    if (it == m_transfers.end())
        return;
    const QByteArray data = reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != statusOk || data.isEmpty())
        return; // redirect and error pages are never content
    it->received += data.size();
    if (!it->output || it->output->write(data) != data.size()) {
        m_results[it->id].error =
            it->output ? it->output->errorString() : tr("The file was closed.");
        // On a running reply this runs replyFinished() and finish() before it returns, so the
        // iterator must not be used afterwards.
        reply->abort();
    }
}

void CHttp::timeout(QNetworkReply *reply)
{
    auto it = m_transfers.find(reply);
    if (it == m_transfers.end())
        return;
    // Stored before the abort, because replyFinished() runs inside it and would otherwise report
    // Qt's text for a cancelled operation.
    Result &result = m_results[it->id];
    result.timedOut = true;
    result.error =
        it->headerSeen ? tr("The transfer stalled.") : tr("The server did not answer in time.");
    debugLog(1, "<15>CHttp: %d timed out\n", it->id);
    reply->abort();
}

QUrl CHttp::redirectTarget(QNetworkReply *reply, QString *error) const
{
    const Transfer &transfer = m_transfers[reply];
    const QByteArray location = reply->rawHeader("Location");
    const QUrl target = reply->url().resolved(QUrl::fromEncoded(location, QUrl::StrictMode));
    if (location.isEmpty() || !target.isValid()) {
        *error = tr("A redirect without a valid target.");
        return QUrl();
    }
    if (target.scheme() != QLatin1String("http") ||
        target.host().compare(m_host, Qt::CaseInsensitive) != 0 || target.port(80) != m_port ||
        !target.userInfo().isEmpty()) {
        *error = tr("Redirected to %1, which is not the update server.")
                     .arg(target.toDisplayString(QUrl::RemoveUserInfo));
        return QUrl();
    }
    // The count holds the redirects already followed: with a maximum of 3, counts 0, 1 and 2 pass
    // and the fourth redirect fails.
    if (transfer.redirects >= maximumRedirects) {
        *error = tr("Too many redirects.");
        return QUrl();
    }
    return target;
}

void CHttp::replyFinished(QNetworkReply *reply)
{
    auto it = m_transfers.find(reply);
    if (it == m_transfers.end())
        return;
    // Bytes may still wait unread at this point; without them the length check below would call a
    // whole file cut off.
    if (reply->bytesAvailable() > 0)
        dataArrived(reply);
    Result &result = m_results[it->id];
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An error set earlier, by a timeout, a failed write or abort(), wins over what the reply
    // says.
    if (result.error.isEmpty()) {
        if (isRedirect(status)) {
            const QUrl target = redirectTarget(reply, &result.error);
            if (result.error.isEmpty()) {
                debugLog(1, "<15>CHttp: %d redirected to %s\n", it->id, qPrintable(target.path()));
                // A copy, because send() removes the entry the iterator points to.
                Transfer next = *it;
                ++next.redirects;
                send(reply, next, target);
                reply->deleteLater();
                return;
            }
        } else if (status != 0 && status != statusOk) {
            result.error = tr("Error %1 - %2").arg(status).arg(result.reason);
        } else if (reply->error() != QNetworkReply::NoError) {
            result.error = reply->errorString(); // also a body cut off after a good head
        } else if (status == statusOk) {
            // The connection closing early does not always end the reply with an error.
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            // With a length of 1000 and 600 bytes received the request fails; an answer without
            // Content-Length cannot be compared and passes.
            if (length.isValid() && length.toLongLong() != it->received)
                result.error = tr("The transfer was cut off after %1 of %2 bytes.")
                                   .arg(it->received)
                                   .arg(length.toLongLong());
        }
    }
    finish(reply, result.error);
}

void CHttp::finish(QNetworkReply *reply, const QString &error)
{
    const Transfer transfer = m_transfers.take(reply);
    transfer.timer->stop();
    reply->disconnect(this);
    reply->deleteLater();
    const bool failed = !error.isEmpty();
    if (failed) {
        m_anyFailed = true;
        debugLog(1, "<15>CHttp: %d failed: %s\n", transfer.id, qPrintable(error));
    }
    // Whoever listens may delete the client.
    const QPointer<CHttp> self(this);
    emit requestFinished(transfer.id, failed);
    // The entry is already gone, so an empty map means this was the last request. A listener that
    // has just started another one postpones done() until that has ended too.
    if (self && m_transfers.isEmpty()) {
        const bool anyFailed = m_anyFailed;
        // Reset before the signal, so that requests started by its listeners begin with no failure
        // on record.
        m_anyFailed = false;
        emit done(anyFailed);
    }
}

void CHttp::abort()
{
    // A copy of the keys, since each abort takes entries out of the map.
    const QList<QNetworkReply *> replies = m_transfers.keys();
    for (QNetworkReply *reply : replies) {
        auto it = m_transfers.find(reply);
        if (it == m_transfers.end())
            continue;
        Result &result = m_results[it->id];
        if (result.error.isEmpty())
            result.error = tr("The transfer was cancelled.");
        reply->abort(); // finishes the reply at once
    }
}
