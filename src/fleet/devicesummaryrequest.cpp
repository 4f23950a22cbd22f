/*
 * Runs one KVNRequest for the summary address and keeps its outcome. start() comes first; the
 * request's end sets m_ok and the parameters and then emits done(). Until the first done() m_ok is
 * false, so state() cannot read "ok" before an answer.
 */
#include "fleet/devicesummaryrequest.h"

#include "device/deviceoperations.h"
#include "device/kvnrequest.h"
#include "fleet/devicestate.h"

DeviceSummaryRequest::DeviceSummaryRequest(QObject *parent)
    : QObject(parent), m_request(new KVNRequest(nullptr))
{
    m_request->setParent(this);
}

bool DeviceSummaryRequest::start(const QString &host)
{
    m_request->whenDone(this, [this](bool failed) {
        // The members are set before the signal, so a slot on done() can already read them.
        m_ok = !failed;
        if (m_ok)
            m_parameters = m_request->parameters();
        emit done(m_ok);
    });
    return m_request->doRequest(host, DeviceOperations::uri(DeviceOperations::summary));
}

int DeviceSummaryRequest::errorCode() const
{
    return m_request->errorCode();
}

QString DeviceSummaryRequest::errorText() const
{
    return m_request->errorText();
}

QString DeviceSummaryRequest::address() const
{
    return m_request->addressText();
}

QString DeviceSummaryRequest::state() const
{
    // As the window marks the device's row.
    return DeviceState::name(DeviceState::after(*m_request, !m_ok));
}

bool DeviceSummaryRequest::isOldProtocol() const
{
    return !m_ok && m_request->errorCode() == KVNRequest::BadStatus &&
           m_request->httpStatus() == 404;
}

QJsonObject DeviceSummaryRequest::fields() const
{
    // All five keys are there even after a failure: a parameter that never came is an empty
    // string.
    return QJsonObject{
        {QStringLiteral("address"), address()},
        {QStringLiteral("name"), parameter(QStringLiteral("hostname"))},
        {QStringLiteral("software"), parameter(QStringLiteral("swversion"))},
        {QStringLiteral("firmware"), parameter(QStringLiteral("fwversion"))},
        {QStringLiteral("state"), state()},
    };
}
