/*
 * Compares what devices report after an installation with the expected version. watch() sets the
 * hosts and starts the clock, deviceRefreshed() settles a match at once and remembers any other
 * answer, and finish() fails whatever is left. Both go through settle(), which logs, emits and
 * ends the check with the last host.
 */
#include "actions/installationcheck.h"

#include "base/debuglog.h"
#include "base/eventlog.h"

InstallationCheck::InstallationCheck(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(defaultTimeoutMs);
    connect(&m_timer, &QTimer::timeout, this, &InstallationCheck::finish);
}

void InstallationCheck::watch(const QStringList &hosts, const QString &key, const QString &version)
{
    m_pending = hosts;
    m_reported.clear();
    m_key = key;
    m_version = version;
    debugLog(0, "<13>checking %d devices for %s %s\n", int(hosts.size()), qPrintable(key),
             qPrintable(version));
    m_timer.start();
}

void InstallationCheck::deviceRefreshed(const QString &host, bool error,
                                        const QHash<QString, QString> &parameters)
{
    // A failed refresh leaves an earlier answer in place, so the final text can still name the
    // version last seen.
    if (!m_pending.contains(host) || error)
        return;
    const QString reported = parameters.value(m_key);
    if (reported == m_version) {
        settle(host, true, tr("%1 runs version %2 now.").arg(host, m_version));
        return;
    }
    // It may be about to restart with the new version: judged when the time is up.
    m_reported.insert(host, reported);
}

void InstallationCheck::finish()
{
    m_timer.stop();
    // Walks a copy, because settle() removes the host from m_pending during the loop.
    for (const QString &host : QStringList(m_pending)) {
        if (m_reported.contains(host))
            settle(host, false,
                   tr("%1 still reports %2 after installing %3")
                       .arg(host, m_reported.value(host), m_version));
        else
            settle(host, false, tr("%1 has not answered since installing %2").arg(host, m_version));
    }
}

void InstallationCheck::settle(const QString &host, bool ok, const QString &text)
{
    // Removed before the signal, so a slot that reads pending() no longer finds this host.
    m_pending.removeAll(host);
    m_reported.remove(host);
    if (ok)
        EventLog::info(text);
    else
        EventLog::warning(text);
    emit deviceChecked(host, ok, text);
    if (m_pending.isEmpty()) {
        m_timer.stop();
        emit finished();
    }
}
