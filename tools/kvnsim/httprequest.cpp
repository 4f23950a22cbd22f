/*
 * Answers questions about a request's header fields, ignoring case in their names.
 */
#include "httprequest.h"

QByteArray HttpRequest::header(const QByteArray &name) const
{
    // An absent field and an empty one both come back empty; hasHeader() tells them apart.
    for (const auto &field : headers) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            return field.second;
    }
    return {};
}

bool HttpRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &field : headers) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool HttpRequest::wantsKeepAlive() const
{
    // Lowercased so that "Close" also matches.
    const QByteArray connection = header("Connection").toLower();
    if (version == "HTTP/1.0")
        return connection.contains("keep-alive");
    return !connection.contains("close");
}
