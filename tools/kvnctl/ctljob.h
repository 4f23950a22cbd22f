#pragma once

#include "ctlresult.h"

#include <QObject>
#include <QString>

// The work of a subcommand for one device. A job is created per device and owns its own
// request objects, so that jobs can run side by side. start() is called once; the result
// comes later (never from inside start()) with finished(), exactly once.
//
// The framework may delete a job at any time before its result (--max-time, a signal):
// its objects then stop their requests and remove their temporary files as they go.
class CtlJob : public QObject
{
    Q_OBJECT
public:
    explicit CtlJob(const QString &host, QObject *parent = nullptr);

    QString host() const { return m_host; }
    virtual void start() = 0;
    // The result fields known so far, for the result the framework gives a job it cuts
    // off; none by default.
    virtual QJsonObject fieldsSoFar() const { return {}; }

signals:
    void finished(const CtlResult &result);
    // Bytes of a transfer; the framework shows it on standard error when that is a
    // terminal.
    void progress(qint64 done, qint64 total);
    // What the job sends is done and it only waits for the device now (an installation's
    // final version check): it no longer counts against --parallel, and the next device
    // starts. At most once, before finished().
    void sendingDone();

protected:
    // Emits finished() from the event loop, once; later calls are ignored.
    void finish(const CtlResult &result);
    void succeed(const QJsonObject &fields = QJsonObject());
    void fail(int code, const QString &error, const QJsonObject &fields = QJsonObject());

private:
    QString m_host;
    bool m_finished = false;
};
