#pragma once

#include "ctlresult.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

class CtlJob;

// Runs one job per host, at most `parallel` at once, and hands the results on in the
// order of the hosts, whatever order the jobs finish in: a result is passed on as soon
// as every host before it has its own.
class CtlRunner : public QObject
{
    Q_OBJECT
public:
    using Factory = std::function<CtlJob *(const QString &host)>;

    CtlRunner(const QStringList &hosts, int parallel, Factory factory, QObject *parent = nullptr);

    void start();

signals:
    void resultReady(const CtlResult &result);
    void progress(const QString &host, qint64 done, qint64 total);
    void finished(const QList<CtlResult> &results);

private:
    void startJobs();
    void jobFinished(int index, const CtlResult &result);
    void passOn();

    QStringList m_hosts;
    int m_parallel;
    Factory m_factory;
    QVector<std::optional<CtlResult>> m_results;
    QList<CtlResult> m_passed;
    int m_next = 0; // the next host to start
    int m_running = 0;
};
