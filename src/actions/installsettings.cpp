/*
 * Reads the installation's limits once, in the constructor, and hands them on through the two
 * applyTo() overloads. Values are held in seconds and turned into milliseconds by the getters; the
 * longest, a day, gives 86400000, which still fits an int.
 */
#include "actions/installsettings.h"

#include "base/appsettings.h"
#include "device/kvnrequest.h"
#include "device/requestlimits.h"

namespace {

int readValue(const QSettings &settings, const char *key, int minimum, int maximum, int fallback)
{
    return RequestLimits::boundedValue(settings, key, minimum, maximum, fallback);
}

} // namespace

InstallSettings::InstallSettings()
{
    constexpr int day = 24 * 60 * 60;
    ScopedSettings settings;
    settings.beginGroup(QStringLiteral("Install"));
    m_retries = readValue(settings, "retries", 0, 10, defaultRetries);
    m_retryDelay = readValue(settings, "retryDelay", 0, 600, defaultRetryDelay);
    m_replyTimeout = readValue(settings, "replyTimeout", 1, day, defaultReplyTimeout);
    m_checkTime = readValue(settings, "checkTime", 1, day, defaultCheckTime);
}

void InstallSettings::applyTo(DeviceAction *action) const
{
    action->setRetries(m_retries, retryDelayMs());
    // A static setting, not one of this action: it outlasts the action passed in.
    KVNRequest::setReplyTimeout(replyTimeoutMs());
}

void InstallSettings::applyTo(InstallationCheck *check) const
{
    check->setTimeout(checkTimeMs());
}
