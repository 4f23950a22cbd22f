#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Hands a verified Debian package of the manager to the system's package tools: apt-get,
// as root through pkexec (which asks the administrator's password itself), with the
// package's full path as an argument of its own, never through a shell. Waits for them to
// finish (the event loop keeps running) and tells how they ended. Tests replace the runner.
class PackageInstaller
{
public:
    struct Outcome
    {
        bool started = false; // false: the tools could not be started (see error)
        int exitStatus = -1;  // apt-get's exit status; -1 when it crashed
        QString error;
    };
    using Runner = std::function<Outcome(const QString &program, const QStringList &arguments)>;

    // The runner in use; an empty one restores the real one.
    static void setRunner(Runner runner);
    static Outcome install(const QString &packagePath);

    // "pkexec" and "/usr/bin/apt-get install -y /full/path/FILE.deb".
    static QString program();
    static QStringList arguments(const QString &packagePath);

    // The real runner: starts program with arguments (no shell) and waits for its end.
    static Outcome run(const QString &program, const QStringList &arguments);
};
