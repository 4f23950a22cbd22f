#include "update/packageinstaller.h"

#include "base/debuglog.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>

namespace {

PackageInstaller::Runner &installedRunner()
{
    static PackageInstaller::Runner runner;
    return runner;
}

} // namespace

void PackageInstaller::setRunner(Runner runner)
{
    installedRunner() = std::move(runner);
}

QString PackageInstaller::program()
{
    return QStringLiteral("pkexec");
}

QStringList PackageInstaller::arguments(const QString &packagePath)
{
    // apt-get takes an argument for a file only when it holds a "/"; the full path also keeps
    // a name that begins with "-" from being read as an option.
    return {QStringLiteral("/usr/bin/apt-get"), QStringLiteral("install"), QStringLiteral("-y"),
            QFileInfo(packagePath).absoluteFilePath()};
}

PackageInstaller::Outcome PackageInstaller::install(const QString &packagePath)
{
    const QStringList args = arguments(packagePath);
    debugLog(1, "<15>installing the package: %s %s\n", qPrintable(program()),
             qPrintable(args.join(QLatin1Char(' '))));
    const Runner &runner = installedRunner();
    return runner ? runner(program(), args) : run(program(), args);
}

PackageInstaller::Outcome PackageInstaller::run(const QString &program,
                                                const QStringList &arguments)
{
    Outcome outcome;
    QProcess process;
    // The tools' own messages go to the debug log, not to a terminal that may not exist.
    process.setProcessChannelMode(QProcess::MergedChannels);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop,
                     [&loop](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart)
                             loop.quit();
                     });
    process.start(program, arguments);
    // A program that cannot be started at all may be told at once.
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    const QByteArray output = process.readAll();
    debugLog(1, "<15>package tools: %s\n", output.constData());
    if (process.error() == QProcess::FailedToStart) {
        outcome.error = process.errorString();
        return outcome;
    }
    outcome.started = true;
    outcome.exitStatus = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return outcome;
}
