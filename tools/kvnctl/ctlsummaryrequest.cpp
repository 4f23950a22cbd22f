/*
 * Asks one device for its summary over KVNRequest and offers the answer as JSON fields. start()
 * sends the request; done() tells that the outcome is in, and the accessors are meant to be read
 * from then on. Error, address and state come from the request itself, the names and versions from
 * the parameters of a successful answer.
 */
#include "ctlsummaryrequest.h"

#include "device/deviceoperations.h"
#include "device/hostresolver.h"
#include "device/kvnrequest.h"
#include "fleet/devicestate.h"

CtlSummaryRequest::CtlSummaryRequest(QObject *parent)
    : QObject(parent), m_request(new KVNRequest(nullptr))
{
    m_request->setParent(this);
}

bool CtlSummaryRequest::start(const QString &host)
{
    m_request->whenDone(this, [this](bool failed) {
        // The outcome is stored before done() goes out, because its receivers may call fields() at
        // once.
        m_ok = !failed;
        if (m_ok)
            m_parameters = m_request->parameters();
        emit done(m_ok);
    });
    return m_request->doRequest(host, DeviceOperations::uri(DeviceOperations::summary));
}

int CtlSummaryRequest::errorCode() const
{
    return m_request->errorCode();
}

QString CtlSummaryRequest::errorText() const
{
    return m_request->errorText();
}

QString CtlSummaryRequest::address() const
{
    return HostResolver::addressText(m_request->address());
}

QString CtlSummaryRequest::state() const
{
    // As the window marks the device's row.
    return DeviceState::name(DeviceState::after(*m_request, !m_ok));
}

// True when the device did answer, but with HTTP status 404 for the summary address; other
// failures do not count.
bool CtlSummaryRequest::isOldProtocol() const
{
    return !m_ok && m_request->errorCode() == KVNRequest::BadStatus &&
           m_request->httpStatus() == 404;
}

QJsonObject CtlSummaryRequest::fields() const
{
    return QJsonObject{
        {QStringLiteral("address"), address()},
        {QStringLiteral("name"), parameter(QStringLiteral("hostname"))},
        {QStringLiteral("software"), parameter(QStringLiteral("swversion"))},
        {QStringLiteral("firmware"), parameter(QStringLiteral("fwversion"))},
        {QStringLiteral("state"), state()},
    };
}
