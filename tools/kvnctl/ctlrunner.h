#pragma once

#include "ctlresult.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

class CtlJob;

// Runs one job per host, at most `parallel` sending at once, and hands the results on in
// the order of the hosts, whatever order the jobs finish in (a result is passed on as soon
// as every host before it has its own), or with setUnordered() as each job finishes.
//
// A job that has not finished within setMaxTime() is cut off: it is deleted, which stops
// its requests, and its host fails with code 7. stop() cuts off every job at once.
class CtlRunner : public QObject
{
    Q_OBJECT
public:
    using Factory = std::function<CtlJob *(const QString &host)>;

    CtlRunner(const QStringList &hosts, int parallel, Factory factory, QObject *parent = nullptr);
    ~CtlRunner() override;

    void setUnordered(bool unordered) { m_unordered = unordered; }
    // Milliseconds a device may take in all; 0 for no limit.
    void setMaxTime(int milliseconds) { m_maxTimeMs = milliseconds; }
    void start();
    // Starts no further job; those at work go on (until stop()).
    void holdBack() { m_heldBack = true; }
    // Deletes every job that has not finished and starts none; nothing is reported
    // afterwards. Returns the results that had finished but were held back for the
    // order, in host order, and fills *unfinished with the hosts that have no result.
    QList<CtlResult> stop(QStringList *unfinished);

signals:
    void resultReady(const CtlResult &result);
    void progress(const QString &host, qint64 done, qint64 total);
    void finished(const QList<CtlResult> &results);

private:
    struct Slot
    {
        QPointer<CtlJob> job; // a child of the runner, with its deadline as its own child
        bool sending = false; // counts against m_parallel
        std::optional<CtlResult> result;
        bool passed = false;
    };

    void startJobs();
    void startJob(int index);
    void jobFinished(int index, const CtlResult &result);
    void cutOff(int index);
    void release(int index);
    void passOn();
    void pass(int index);

    QStringList m_hosts;
    int m_parallel;
    Factory m_factory;
    QVector<Slot> m_slots;
    QList<CtlResult> m_passed;
    int m_next = 0;    // the next host to start
    int m_sending = 0; // jobs that count against m_parallel
    int m_ordered = 0; // the first host whose result has not been passed on in order
    int m_maxTimeMs = 0;
    bool m_unordered = false;
    bool m_heldBack = false;
    bool m_stopped = false;
};
