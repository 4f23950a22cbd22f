#include "device/requesterror.h"

#include "device/kvnrequest.h"
#include "device/requestcontext.h"

#include <QLocale>

void RequestError::clear()
{
    code = KVNRequest::NoError;
    timedOut = false;
    httpErrorText.clear();
}

void RequestError::set(int errorCode, const QString &text)
{
    code = errorCode;
    httpErrorText = text;
}

QString RequestError::text(const QString &parserError) const
{
    switch (code) {
    case KVNRequest::NoError:
        return tr("No error");
    case KVNRequest::DeviceError:
        return tr("Error from server: %1").arg(parserError);
    case KVNRequest::InvalidXml:
        return tr("Returned data is not in valid format");
    case KVNRequest::BadStatus:
        return httpStatus == 404 ? tr("KVN Manager not supported")
                                 : tr("HTTP response: %1").arg(httpStatus);
    case KVNRequest::HtmlError:
        return httpErrorText;
    case KVNRequest::ReplyTooLarge:
        return replyTooLargeText();
    default:
        return code < 100 ? httpErrorText : tr("Unknown Error");
    }
}

QString RequestError::logText(const QString &parserError) const
{
    switch (code) {
    case KVNRequest::DeviceError:
        return tr("Error from server: %1").arg(parserError);
    case KVNRequest::InvalidXml:
        return tr("XML error: %1").arg(parserError);
    case KVNRequest::BadStatus:
        return tr("HTTP response: %1").arg(httpStatus);
    case KVNRequest::ReplyTooLarge:
        return replyTooLargeText();
    default:
        return code < 100 ? tr("HTTP error: %1").arg(httpErrorText)
                          : tr("Unknown error %1").arg(code);
    }
}

QString RequestError::replyTooLargeText()
{
    return tr("The device's reply is larger than %1, the limit for a reply")
        .arg(QLocale().formattedDataSize(RequestContext::instance().maxReplySize(), 0));
}

int RequestError::clientErrorNumber(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::NoError:
        return KVNRequest::NoError;
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyNotFoundError:
        return KVNRequest::HostNotFound;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
        return KVNRequest::ConnectionRefused;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
    // An upload whose connection broke and that cannot be sent again unasked (MultipartFileBody).
    case QNetworkReply::ContentReSendError:
        return KVNRequest::UnexpectedClose;
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::ProtocolUnknownError:
        return KVNRequest::InvalidResponseHeader;
    case QNetworkReply::OperationCanceledError:
        return KVNRequest::Aborted;
    case QNetworkReply::AuthenticationRequiredError:
        return KVNRequest::AuthenticationRequired;
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return KVNRequest::ProxyAuthenticationRequired;
    default:
        return KVNRequest::UnknownError;
    }
}

// Through a proxy, a failure of the connection is one to the proxy (the device answers
// through it with a status), so the text names the proxy: the user has to look at the
// proxy, not at the device.
//
// A connection that closed under a streamed upload is reported by the client as a body it
// cannot send again, with a text that names no cause: it is named as the closed connection.
QString RequestError::transportText(const QNetworkReply *reply, const QNetworkProxy &proxy)
{
    const bool viaProxy = proxy.type() == QNetworkProxy::HttpProxy;
    if (reply->error() == QNetworkReply::ContentReSendError && !viaProxy)
        return tr("Connection closed");
    if (!viaProxy)
        return reply->errorString();
    QString problem;
    switch (reply->error()) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
        problem = tr("Connection refused");
        break;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ContentReSendError:
        problem = tr("Connection closed");
        break;
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyNotFoundError:
        problem = tr("Host not found");
        break;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        problem = tr("Connection timed out");
        break;
    case QNetworkReply::ProxyAuthenticationRequiredError:
        problem = tr("Proxy authentication required");
        break;
    default:
        return reply->errorString();
    }
    return tr("proxy %1:%2: %3").arg(proxy.hostName()).arg(proxy.port()).arg(problem);
}
