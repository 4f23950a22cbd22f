#pragma once

#include <QString>

// The widget-free entrance to the event log. Code without widgets writes here; the
// event log window installs itself as the sink when it is attached. Without a sink
// every entry is dropped, as it is before the window exists.
class EventLog
{
public:
    enum Kind { Error = 0, Warning = 1, Information = 2, Debug = 3, DebugOutput = 4 };
    using Sink = void (*)(int kind, const QString &text);

    static void setSink(Sink sink);
    static void add(int kind, const QString &text);
    static void info(const QString &text) { add(Information, text); }
    static void warning(const QString &text) { add(Warning, text); }
    static void error(const QString &text) { add(Error, text); }
};
