/*
 * Asks one device for its summary and looks up the offered version that fits its software. start()
 * sends the request, and summaryDone() ends the job with the row's fields or the request's error.
 */
#include "ctlupdatesjob.h"

#include "fleet/devicesummaryrequest.h"

CtlUpdatesJob::CtlUpdatesJob(const QString &host, const DeviceVersionList &list, QObject *parent)
    : CtlJob(host, parent), m_list(list), m_summary(std::make_unique<DeviceSummaryRequest>())
{
    connect(m_summary.get(), &DeviceSummaryRequest::done, this, &CtlUpdatesJob::summaryDone);
}

// Defined here, where DeviceSummaryRequest is a complete type, as the unique_ptr needs to delete
// it.
CtlUpdatesJob::~CtlUpdatesJob() = default;

void CtlUpdatesJob::start()
{
    if (!m_summary->start(host()))
        fail(1, tr("The request could not be sent"));
}

void CtlUpdatesJob::summaryDone(bool ok)
{
    // Set before the outcome is looked at, so a failed row is marked as a device too.
    QJsonObject fields{{QStringLiteral("kind"), QStringLiteral("device")}};
    if (!ok) {
        fail(m_summary->errorCode(), m_summary->errorText(), fields);
        return;
    }
    const QString current = m_summary->parameter(QStringLiteral("swversion"));
    fields.insert(QStringLiteral("address"), m_summary->address());
    fields.insert(QStringLiteral("swversion"), current);
    fields.insert(QStringLiteral("update"), m_list.latestVersionFor(current));
    succeed(fields);
}
