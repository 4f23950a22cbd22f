#pragma once

#include "update/deviceversionlist.h"

#include <QBuffer>
#include <QObject>
#include <QPointer>

class CHttp;

// Asks the maker's web server which device software it offers: the version list and the
// digest list, fetched side by side with the update services' proxy rule. A server that
// sends no answer's head within connectTimeoutMs, or whose transfer stalls, fails the
// check; so does an error status or a redirect away from the server. A missing digest
// list only leaves the images without digests. A server setting that is not usable
// (UpdateSite::configurationError()) fails the check at once: nothing is sent, and the
// event log has the warning.
class DeviceVersionCheck : public QObject
{
    Q_OBJECT
public:
    explicit DeviceVersionCheck(QObject *parent = nullptr);
    ~DeviceVersionCheck() override;

    void start();
    void abort();

    const DeviceVersionList &list() const { return m_list; }
    QStringList availableVersions() const { return m_list.versions(); }
    // Why the check failed; whether it failed because the server did not answer in time.
    QString errorString() const { return m_error; }
    bool timedOut() const { return m_timedOut; }
    // The check failed because the configured server is not usable (errorString() says
    // why), not because of the server.
    bool siteUnusable() const { return m_siteUnusable; }
    // The client of the check, for further transfers with the same server and proxy.
    CHttp *client() const { return m_http; }

    static constexpr int connectTimeoutMs = 2000;
    static constexpr int idleTimeoutMs = 30000;
    static const char *const listPath;
    static const char *const digestPath;

signals:
    void checkDone(bool error);

private slots:
    void transfersDone();

private:
    CHttp *m_http;
    QBuffer m_listBuffer;
    QBuffer m_digestBuffer;
    int m_listId = 0;
    int m_digestId = 0;
    DeviceVersionList m_list;
    QString m_error;
    bool m_timedOut = false;
    bool m_siteUnusable = false;
};
