#pragma once

#include <QtGlobal>

class QSettings;

// The request engine's limits, read from the settings group "Network" when made:
// "maxReplySize" is how many MiB an XML or HTML reply of a device may hold (1 to 65536;
// default 256, several times the largest settings reply of a device with thousands of
// queues). A reply past it fails the request instead of filling the memory: a device that
// never stops sending is then found out. A value that is missing, not a whole number or out
// of its range gives the default. The window and kvnctl both apply it at start-up.
class RequestLimits
{
public:
    static constexpr int defaultMaxReplyMiB = 256;
    static constexpr int maximumMaxReplyMiB = 65536;

    RequestLimits();

    qint64 maxReplyBytes() const { return qint64(m_maxReplyMiB) * 1024 * 1024; }
    // Hands the limits to the request engine, for every request made afterwards.
    void apply() const;

    // A whole number within [minimum, maximum] under key, or fallback.
    static int boundedValue(const QSettings &settings, const char *key, int minimum, int maximum,
                            int fallback);

private:
    int m_maxReplyMiB;
};
