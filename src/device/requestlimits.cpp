/*
 * Reads the reply limit from the settings once, at construction, and hands it to the request
 * engine only when apply() is called.
 */
#include "device/requestlimits.h"

#include "base/appsettings.h"
#include "device/kvnrequest.h"

RequestLimits::RequestLimits()
{
    ScopedSettings settings;
    settings.beginGroup(QStringLiteral("Network"));
    m_maxReplyMiB = boundedValue(settings, "maxReplySize", 1, maximumMaxReplyMiB,
                                 defaultMaxReplyMiB);
}

void RequestLimits::apply() const
{
    KVNRequest::setMaxReplySize(maxReplyBytes());
}

int RequestLimits::boundedValue(const QSettings &settings, const char *key, int minimum,
                                int maximum, int fallback)
{
    bool ok = false;
    const int value = settings.value(QLatin1String(key)).toInt(&ok);
    // With bounds 1 and 65536, a stored 65536 is kept, while 0 or 65537 gives the fallback, not
    // the nearest bound.
    return ok && value >= minimum && value <= maximum ? value : fallback;
}
