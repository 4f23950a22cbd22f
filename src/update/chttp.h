#pragma once

#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QObject>
#include <QPointer>
#include <QString>

class QIODevice;
class QNetworkReply;
class QTimer;

// The HTTP client of the update services: GET requests to the maker's web server, each
// with its own state, so that several may run at once and each error lands on its own
// request. A body reaches the output only from a "200 OK" answer; redirects to the same
// server are followed a few times, any other redirect or status is a failure.
//
// silent: whoever drives the client shows no progress and no boxes. cancelled: set when
// the user or an error stops the transfers; late signals are then to be ignored.
class CHttp : public QObject
{
    Q_OBJECT
public:
    explicit CHttp(QObject *parent = nullptr);
    ~CHttp() override;

    bool silent = false;
    bool cancelled = false;

    // The server (host and port) and the proxy of every later request.
    void setHost(const QString &host, quint16 port);
    void setProxy(const QNetworkProxy &proxy);
    // A request that has no answer's head this long after it was sent fails (0: never).
    void setHeaderTimeout(int milliseconds) { m_headerTimeoutMs = milliseconds; }
    // A request whose data stops moving this long fails.
    void setIdleTimeout(int milliseconds) { m_idleTimeoutMs = milliseconds; }

    // Starts a GET of path (a path on the server, "/..."); the body goes to output, which
    // the caller keeps open. Returns the request's id.
    int get(const QString &path, QIODevice *output);
    // Stops every running request; each ends with requestFinished(id, true).
    void abort();

    bool hasPendingRequests() const { return !m_transfers.isEmpty(); }
    // The final status and reason of a request (0 and empty without an answer), and why it
    // failed.
    int status(int id) const { return m_results.value(id).status; }
    QString reasonPhrase(int id) const { return m_results.value(id).reason; }
    QString errorString(int id) const { return m_results.value(id).error; }
    bool timedOut(int id) const { return m_results.value(id).timedOut; }

    static constexpr int maximumRedirects = 3;

signals:
    // The head of a request's final answer arrived (not sent for redirects that are followed).
    void responseHeaderReceived(int id, int status, const QString &reason);
    void dataReadProgress(int id, qint64 done, qint64 total);
    void requestFinished(int id, bool error);
    // No request is left; error when any of them failed.
    void done(bool error);

private:
    struct Transfer
    {
        int id = 0;
        QPointer<QIODevice> output;
        int redirects = 0;
        QTimer *timer = nullptr;
        bool headerSeen = false;
        qint64 received = 0; // body bytes of a 200 answer
    };
    struct Result
    {
        int status = 0;
        QString reason;
        QString error;
        bool timedOut = false;
    };

    void send(QNetworkReply *previous, Transfer transfer, const QUrl &url);
    void headerArrived(QNetworkReply *reply);
    void dataArrived(QNetworkReply *reply);
    void replyFinished(QNetworkReply *reply);
    void timeout(QNetworkReply *reply);
    // A redirect to follow: the URL, or an empty one (with the reason in error) when not.
    QUrl redirectTarget(QNetworkReply *reply, QString *error) const;
    void finish(QNetworkReply *reply, const QString &error);

    QNetworkAccessManager m_manager;
    QString m_host;
    quint16 m_port = 80;
    int m_headerTimeoutMs = 0;
    int m_idleTimeoutMs = 60000;
    int m_nextId = 1;
    bool m_anyFailed = false;
    QHash<QNetworkReply *, Transfer> m_transfers;
    QHash<int, Result> m_results;
};
