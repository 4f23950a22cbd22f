#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

// The last word on an installation: it counts as done on a device only when the device
// comes back with the image's version. Fed with the results of the device-list refreshes
// that follow the installation, it settles each device as soon as one reports the version,
// and when its time is up (10 minutes by default) it settles the others: a device that came
// back with another version, or did not come back at all, gets a warning in the event log.
class InstallationCheck : public QObject
{
    Q_OBJECT
public:
    static constexpr int defaultTimeoutMs = 10 * 60 * 1000;

    explicit InstallationCheck(QObject *parent = nullptr);

    // Starts watching hosts for the version ("16.4.3") in the parameter key ("swversion"
    // or "fwversion").
    void watch(const QStringList &hosts, const QString &key, const QString &version);
    void setTimeout(int milliseconds) { m_timer.setInterval(milliseconds); }
    int timeout() const { return m_timer.interval(); }
    // The hosts not settled yet.
    QStringList pending() const { return m_pending; }

public slots:
    // A refresh result: the device's summary parameters, or its failure.
    void deviceRefreshed(const QString &host, bool error,
                         const QHash<QString, QString> &parameters);
    // Settles every device still waiting, as the end of the time does.
    void finish();

signals:
    // A device is settled: whether it runs the version, and what the event log says.
    void deviceChecked(const QString &host, bool ok, const QString &text);
    // Every device is settled.
    void finished();

private:
    void settle(const QString &host, bool ok, const QString &text);

    QStringList m_pending;
    QHash<QString, QString> m_reported; // what each pending device said last
    QString m_key;
    QString m_version;
    QTimer m_timer;
};
