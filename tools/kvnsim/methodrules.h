#pragma once

#include "httpresponse.h"

#include <QByteArray>
#include <QList>

// The methods a device's paths answer: each device operation its documented one (HEAD
// goes wherever GET does, as on any web server), the web pages GET, the old protocol's
// upload page GET for its form and POST for the upload. Another method is refused with
// 405 and an Allow header. A path the device does not have is no business of these rules
// (it is answered 404).
class MethodRules
{
public:
    // The methods path answers on a device of that protocol; empty for a path it lacks.
    static QList<QByteArray> allowed(const QByteArray &path, bool currentProtocol);
    static bool permits(const QList<QByteArray> &allowed, const QByteArray &method);
    static HttpResponse refusal(const QList<QByteArray> &allowed);
};
