/*
 * Passes each entry straight to one replaceable function, storing nothing.
 */
#include "base/eventlog.h"

namespace {
EventLog::Sink g_sink = nullptr;
}

void EventLog::setSink(Sink sink)
{
    g_sink = sink;
}

void EventLog::add(int kind, const QString &text)
{
    if (g_sink)
        g_sink(kind, text);
}
