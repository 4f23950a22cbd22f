#include "ctljob.h"

#include <QMetaObject>

CtlJob::CtlJob(const QString &host, QObject *parent) : QObject(parent), m_host(host) {}

void CtlJob::finish(const CtlResult &result)
{
    if (m_finished)
        return;
    m_finished = true;
    // Queued: a job that fails inside start() still reports after start() has returned.
    QMetaObject::invokeMethod(
        this, [this, result] { emit finished(result); }, Qt::QueuedConnection);
}

void CtlJob::succeed(const QJsonObject &fields)
{
    finish(CtlResult::success(m_host, fields));
}

void CtlJob::fail(int code, const QString &error, const QJsonObject &fields)
{
    finish(CtlResult::failure(m_host, code, error, fields));
}
