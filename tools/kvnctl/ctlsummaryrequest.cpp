#include "ctlsummaryrequest.h"

#include "device/deviceoperations.h"
#include "device/hostresolver.h"
#include "device/kvnrequest.h"

CtlSummaryRequest::CtlSummaryRequest(QObject *parent)
    : QObject(parent), m_request(new KVNRequest(nullptr))
{
    m_request->setParent(this);
    connect(m_request, &KVNRequest::done, this, [this](int, bool error) {
        m_ok = !error;
        if (m_ok)
            m_parameters = m_request->parameters();
        emit done(m_ok);
    });
}

bool CtlSummaryRequest::start(const QString &host)
{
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
    if (m_ok)
        return QStringLiteral("ok");
    // As the tree marks a row: an answer of the wrong kind is another device, not a
    // missing one.
    const int code = m_request->errorCode();
    return code == KVNRequest::DeviceError || code == KVNRequest::BadStatus
               ? QStringLiteral("not compatible")
               : QStringLiteral("no response");
}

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
