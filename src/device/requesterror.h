#pragma once

#include <QCoreApplication>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QString>

// How a device request ended -- its error code (KVNRequest::ErrorCode), the status of a reply
// that was not 200, the HTTP client's text, whether a time-out stopped it -- and the texts
// the user and the event log get of it. The texts belong to the request engine's
// translation context.
class RequestError
{
    Q_DECLARE_TR_FUNCTIONS(KVNRequest)

public:
    int code = 0;
    int httpStatus = 0; // of the last reply that was not 200; kept across requests
    QString httpErrorText;
    bool timedOut = false;

    // A new request starts.
    void clear();
    void set(int errorCode, const QString &text);

    // For the user's message box.
    QString text(const QString &parserError) const;
    // For the event log's warning.
    QString logText(const QString &parserError) const;
    static QString replyTooLargeText();

    // The old HTTP client's error numbers, which callers and the event log still speak.
    static int clientErrorNumber(QNetworkReply::NetworkError error);
    // The HTTP client's text of a failed reply; through a proxy it names the proxy.
    static QString transportText(const QNetworkReply *reply, const QNetworkProxy &proxy);
};
