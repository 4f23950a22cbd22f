#pragma once

#include "actions/installaction.h"
#include "actions/installationcheck.h"

// The installation's tunables, read from the settings group "Install" when made:
// "retries" (how often a request that failed in transport goes out again, 0 to 10),
// "retryDelay" (seconds between those tries, 0 to 600), "replyTimeout" (seconds a device may
// take to answer once an upload's body has gone, 1 to 86400) and "checkTime" (seconds the
// installed version is waited for, 1 to 86400). A value that is missing, not a whole number
// or out of its range gives the default: 2 retries 3 s apart, 15 minutes, 10 minutes.
class InstallSettings
{
public:
    // In seconds, as the settings hold them.
    static constexpr int defaultRetries = InstallAction::defaultRetries;
    static constexpr int defaultRetryDelay = InstallAction::defaultRetryDelayMs / 1000;
    static constexpr int defaultReplyTimeout = 15 * 60;
    static constexpr int defaultCheckTime = InstallationCheck::defaultTimeoutMs / 1000;

    InstallSettings();

    int retries() const { return m_retries; }
    int retryDelayMs() const { return m_retryDelay * 1000; }
    int replyTimeoutMs() const { return m_replyTimeout * 1000; }
    int checkTimeMs() const { return m_checkTime * 1000; }

    // The action's retries, and the wait for an upload's reply, which the request engine
    // keeps for every later request.
    void applyTo(DeviceAction *action) const;
    void applyTo(InstallationCheck *check) const;

private:
    int m_retries;
    int m_retryDelay;
    int m_replyTimeout;
    int m_checkTime;
};
