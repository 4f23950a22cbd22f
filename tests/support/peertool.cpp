/*
 * Runs a program and blocks until it ends or the time is up. Failures are told through the fields
 * of the result, which keeps its defaults when the program does not start.
 */
#include "peertool.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

PeerToolResult PeerTool::run(const QString &program, const QStringList &arguments, int timeoutMs,
                             const QByteArray &input)
{
    PeerToolResult result;
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    result.started = process.waitForStarted(10000);
    if (!result.started)
        return result;
    if (!input.isEmpty())
        process.write(input);
    // Done without input too: a tool that reads its standard input to the end would otherwise wait
    // until the time-out.
    process.closeWriteChannel();
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    result.elapsedMs = clock.elapsed();
    // A program that was killed did not exit normally, so a time-out gives -1, while its output so
    // far is still read.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

bool PeerTool::available(const QString &program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}
