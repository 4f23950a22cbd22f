#include "ctlrunner.h"

#include "ctljob.h"

#include <QMetaObject>

CtlRunner::CtlRunner(const QStringList &hosts, int parallel, Factory factory, QObject *parent)
    : QObject(parent), m_hosts(hosts), m_parallel(qMax(1, parallel)), m_factory(std::move(factory)),
      m_results(hosts.size())
{
}

void CtlRunner::start()
{
    if (m_hosts.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [this] { emit finished(m_passed); }, Qt::QueuedConnection);
        return;
    }
    startJobs();
}

void CtlRunner::startJobs()
{
    while (m_running < m_parallel && m_next < m_hosts.size()) {
        const int index = m_next++;
        const QString host = m_hosts.at(index);
        CtlJob *job = m_factory(host);
        ++m_running;
        if (job == nullptr) {
            QMetaObject::invokeMethod(
                this,
                [this, index, host] {
                    jobFinished(index, CtlResult::failure(host, 1, tr("Nothing to do")));
                },
                Qt::QueuedConnection);
            continue;
        }
        job->setParent(this);
        connect(job, &CtlJob::finished, this, [this, index, job](const CtlResult &result) {
            job->deleteLater();
            jobFinished(index, result);
        });
        connect(job, &CtlJob::progress, this,
                [this, host](qint64 done, qint64 total) { emit progress(host, done, total); });
        job->start();
    }
}

void CtlRunner::jobFinished(int index, const CtlResult &result)
{
    --m_running;
    m_results[index] = result;
    // The host as given names the row, whatever the job made of it.
    m_results[index]->host = m_hosts.at(index);
    passOn();
    if (m_passed.size() == m_hosts.size()) {
        emit finished(m_passed);
        return;
    }
    startJobs();
}

void CtlRunner::passOn()
{
    while (m_passed.size() < m_results.size() && m_results.at(m_passed.size()).has_value()) {
        const CtlResult &result = *m_results.at(m_passed.size());
        m_passed.append(result);
        emit resultReady(result);
    }
}
