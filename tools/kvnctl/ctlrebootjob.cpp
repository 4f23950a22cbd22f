#include "ctlrebootjob.h"

#include "actions/rebootaction.h"
#include "ctlsummaryrequest.h"
#include "device/kvnrequest.h"

CtlRebootJob::CtlRebootJob(const QString &host, QObject *parent)
    : CtlJob(host, parent), m_summary(new CtlSummaryRequest(this)), m_action(new RebootAction(this))
{
    connect(m_summary, &CtlSummaryRequest::done, this, &CtlRebootJob::summaryDone);
    connect(m_action, &DeviceAction::deviceDone, this,
            [this](const QString &, DeviceAction::Outcome outcome) { rebootDone(outcome); });
    // The retried login starts over with a clean error: remember the refusal now.
    connect(m_action, &DeviceAction::loginFailed, this, [this] {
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
        fail(m_summary->errorCode(), m_summary->errorText(),
             {{QStringLiteral("address"), m_summary->address()}});
        return;
    }
    m_action->setDevices({host()});
    m_action->setVersion(host(), m_summary->parameter(QStringLiteral("swversion")));
    m_action->start();
}

void CtlRebootJob::rebootDone(DeviceAction::Outcome outcome)
{
    const QJsonObject fields{
        {QStringLiteral("address"), m_summary->address()},
        {QStringLiteral("software"), m_summary->parameter(QStringLiteral("swversion"))}};
    const KVNRequest *request = m_action->request();
    switch (outcome) {
    case DeviceAction::Succeeded:
        succeed(fields);
        break;
    case DeviceAction::NotLoggedIn:
        // The prompt was cancelled, or there was no terminal to ask on.
        if (m_loginRefused)
            fail(KVNRequest::LoginRefused, tr("Login refused"), fields);
        else
            fail(1, tr("No password for the session login"), fields);
        break;
    case DeviceAction::LoginFailed:
    case DeviceAction::RequestFailed:
        fail(request->errorCode(),
             request->errorCode() == KVNRequest::LoginRefused ? tr("Login refused")
                                                              : request->errorText(),
             fields);
        break;
    }
}
