#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Runs an independent tool (curl, snmpget, openssl, sqlite3, ...) to the end and keeps
// what it printed. Tests use these tools as peers nobody here wrote.
struct PeerToolResult
{
    bool started = false;
    bool finished = false; // false when it ran into the time-out and was killed
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    qint64 elapsedMs = 0;
};

class PeerTool
{
public:
    static PeerToolResult run(const QString &program, const QStringList &arguments,
                              int timeoutMs = 30000, const QByteArray &input = QByteArray());
    // Whether the program is on PATH. The set-up installs every tool, so a test fails with a
    // clear message when one is missing.
    static bool available(const QString &program);
};
