/*
 * Wraps one DeviceSummaryRequest as a job: its done signal becomes succeed() or fail(), and a
 * failure still passes on the fields.
 */
#include "ctlstatusjob.h"

#include "fleet/devicesummaryrequest.h"

CtlStatusJob::CtlStatusJob(const QString &host, QObject *parent)
    : CtlJob(host, parent), m_summary(new DeviceSummaryRequest(this))
{
    connect(m_summary, &DeviceSummaryRequest::done, this, [this](bool ok) {
        if (ok)
            succeed(m_summary->fields());
        else
            fail(m_summary->errorCode(), m_summary->errorText(), m_summary->fields());
    });
}

void CtlStatusJob::start()
{
    // A request that could not be started is reported here as a failure with code 1.
    if (!m_summary->start(host()))
        fail(1, tr("The request could not be sent"));
}

QJsonObject CtlStatusJob::fieldsSoFar() const
{
    return m_summary->fields();
}
