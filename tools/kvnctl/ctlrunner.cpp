/*
 * Keeps one slot per host and starts jobs while fewer than the allowed number are sending. A job
 * gives its place back through release() or by finishing, and either starts the next one. Jobs
 * that finish, are cut off or could not be made all go through jobFinished(), which stores the
 * result once and passes it on.
 */
#include "ctlrunner.h"

#include "ctljob.h"
#include "ctlsignals.h"
#include "device/kvnrequest.h"

#include <QMetaObject>
#include <QTimer>

CtlRunner::CtlRunner(const QStringList &hosts, int parallel, Factory factory, QObject *parent)
    : QObject(parent), m_hosts(hosts), m_parallel(qMax(1, parallel)), m_factory(std::move(factory)),
      m_slots(hosts.size())
{
}

CtlRunner::~CtlRunner()
{
    QStringList unfinished;
    stop(&unfinished);
}

void CtlRunner::start()
{
    if (m_hosts.isEmpty()) {
        // Queued, so finished() comes after start() has returned, as with a run that has hosts.
        QMetaObject::invokeMethod(
            this, [this] { emit finished(m_passed); }, Qt::QueuedConnection);
        return;
    }
    startJobs();
}

void CtlRunner::startJobs()
{
    // A job may finish inside its own start() and re-enter this loop, so the conditions are read
    // afresh each round and m_next moves on before the job starts.
    while (!m_stopped && !m_heldBack && m_sending < m_parallel && m_next < m_hosts.size())
        startJob(m_next++);
}

void CtlRunner::startJob(int index)
{
    const QString host = m_hosts.at(index);
    Slot &slot = m_slots[index];
    slot.sending = true;
    ++m_sending;
    CtlJob *job = m_factory(host);
    if (job == nullptr) {
        // Queued, so a row of hosts without a job does not recurse through jobFinished(). The slot
        // counts as sending until then.
        QMetaObject::invokeMethod(
            this,
            [this, index, host] {
                jobFinished(index, CtlResult::failure(host, 1, tr("Nothing to do")));
            },
            Qt::QueuedConnection);
        return;
    }
    slot.job = job;
    job->setParent(this);
    connect(job, &CtlJob::finished, this,
            [this, index](const CtlResult &result) { jobFinished(index, result); });
    connect(job, &CtlJob::sendingDone, this, [this, index] { release(index); });
    connect(job, &CtlJob::progress, this,
            [this, host](qint64 done, qint64 total) { emit progress(host, done, total); });
    if (m_maxTimeMs > 0) {
        auto *deadline = new QTimer(job);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, this, [this, index] { cutOff(index); });
        deadline->start(m_maxTimeMs);
    }
    job->start();
}

void CtlRunner::release(int index)
{
    Slot &slot = m_slots[index];
    // Keeps a repeated signal from lowering m_sending twice.
    if (!slot.sending)
        return;
    slot.sending = false;
    --m_sending;
    startJobs();
}

void CtlRunner::cutOff(int index)
{
    Slot &slot = m_slots[index];
    if (slot.result)
        return; // finished as the deadline went off, on its way out
    const QJsonObject fields = slot.job ? slot.job->fieldsSoFar() : QJsonObject();
    // The fields are read before this. Deleting clears slot.job, so jobFinished() has no job left
    // to release.
    delete slot.job.data(); // its requests stop, its temporary files go
    const int seconds = m_maxTimeMs / 1000;
    jobFinished(index,
                CtlResult::failure(
                    m_hosts.at(index), KVNRequest::Aborted,
                    tr("Operation timed out after %1 seconds (--max-time)").arg(seconds), fields));
}

void CtlRunner::jobFinished(int index, const CtlResult &result)
{
    Slot &slot = m_slots[index];
    // Once a signal has come the run ends: a device whose work it cut short (a password
    // prompt it ended) is left unfinished, not failed.
    if (m_stopped || slot.result || CtlSignals::received() != 0)
        return;
    if (slot.job) {
        slot.job->disconnect(this);
        // Deleted later, because this usually runs inside the job's own signal.
        slot.job->deleteLater();
    }
    slot.result = result;
    // The host as given names the row, whatever the job made of it.
    slot.result->host = m_hosts.at(index);
    if (slot.sending) {
        slot.sending = false;
        --m_sending;
    }
    if (m_unordered)
        pass(index);
    else
        passOn();
    if (m_passed.size() == m_hosts.size()) {
        emit finished(m_passed);
        return;
    }
    startJobs();
}

void CtlRunner::pass(int index)
{
    Slot &slot = m_slots[index];
    slot.passed = true;
    m_passed.append(*slot.result);
    emit resultReady(*slot.result);
}

void CtlRunner::passOn()
{
    // If the second host finishes first, nothing is passed on; once the first has its result, both
    // go out and m_ordered becomes 2.
    while (m_ordered < m_slots.size() && m_slots.at(m_ordered).result.has_value())
        pass(m_ordered++);
}

QList<CtlResult> CtlRunner::stop(QStringList *unfinished)
{
    QList<CtlResult> held;
    // A second call, such as the destructor's, returns nothing and leaves *unfinished as it was.
    if (m_stopped)
        return held;
    m_stopped = true;
    for (int index = 0; index < m_slots.size(); ++index) {
        Slot &slot = m_slots[index];
        if (slot.job) {
            slot.job->disconnect(this);
            delete slot.job.data();
        }
        if (!slot.result)
            unfinished->append(m_hosts.at(index));
        else if (!slot.passed)
            held.append(*slot.result);
    }
    return held;
}
