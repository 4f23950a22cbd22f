#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>

// One run of kvnctl as the tests read it: its exit code (-1 when it did not end normally or
// in time), its standard output and error, and the JSON lines of the output (--json).
struct KvnctlRun
{
    int exitCode = -1;
    QList<QJsonObject> lines;
    QByteArray out;
    QByteArray err;

    // The line of one host; empty when there is none.
    QJsonObject of(const QString &host) const
    {
        for (const QJsonObject &line : lines) {
            if (line["host"].toString() == host)
                return line;
        }
        return {};
    }

    // Waits for the started process to end (killing it after timeoutMs) and reads it.
    static KvnctlRun collect(QProcess &process, int timeoutMs)
    {
        KvnctlRun run;
        if (!process.waitForFinished(timeoutMs)) {
            process.kill();
            process.waitForFinished();
            return run;
        }
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = process.readAllStandardOutput();
        run.err = process.readAllStandardError();
        for (const QByteArray &line : run.out.split('\n')) {
            if (!line.isEmpty())
                run.lines << QJsonDocument::fromJson(line).object();
        }
        return run;
    }
};
