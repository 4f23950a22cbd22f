/*
 * Asks a device for its summary and, once that has arrived, reboots it with the software version
 * it reported. Control passes from start() through summaryDone() to rebootDone() by signals, and
 * one succeed() or fail() ends the job on each of these paths.
 */
#include "ctlrebootjob.h"

#include "actions/rebootaction.h"
#include "ctlinstallfailure.h"
#include "fleet/devicesummaryrequest.h"
#include "device/kvnrequest.h"

CtlRebootJob::CtlRebootJob(const QString &host, QObject *parent)
    : CtlJob(host, parent), m_summary(new DeviceSummaryRequest(this)), m_action(new RebootAction(this))
{
    connect(m_summary, &DeviceSummaryRequest::done, this, &CtlRebootJob::summaryDone);
    connect(m_action, &DeviceAction::deviceDone, this,
            [this](const QString &, DeviceAction::Outcome outcome) { rebootDone(outcome); });
    // The retried login starts over with a clean error: remember the refusal now.
    connect(m_action, &DeviceAction::loginFailed, this, [this] {
        // Assigned on each failure, so a later one with another cause clears an earlier refusal.
        m_loginRefused = m_action->request()->errorCode() == KVNRequest::LoginRefused;
    });
}

void CtlRebootJob::start()
{
    if (!m_summary->start(host()))
        fail(1, tr("The request could not be sent"));
}

void CtlRebootJob::summaryDone(bool ok)
{
    if (!ok) {
        // The action is not started on this path, so the failed attempt is handed to it for
        // recording here.
        m_action->recordUnreached(host(), m_summary->errorText());
        fail(m_summary->errorCode(), m_summary->errorText(),
             {{QStringLiteral("address"), m_summary->address()}});
        return;
    }
    // The action needs its device and the version before start().
    m_action->setDevices({host()});
    m_action->setVersion(host(), m_summary->parameter(QStringLiteral("swversion")));
    m_action->start();
}

void CtlRebootJob::rebootDone(DeviceAction::Outcome outcome)
{
    // Both values come from the summary, so a failed reboot reports them too.
    const QJsonObject fields{
        {QStringLiteral("address"), m_summary->address()},
        {QStringLiteral("software"), m_summary->parameter(QStringLiteral("swversion"))}};
    if (outcome == DeviceAction::Succeeded) {
        succeed(fields);
        return;
    }
    // A cancelled prompt, or no terminal to ask on, is a missing password.
    const CtlInstallFailure failure =
        CtlInstallFailure::of(outcome, m_action->request(), m_loginRefused);
    fail(failure.code, failure.text, fields);
}
