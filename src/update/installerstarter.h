#pragma once

#include <QString>
#include <functional>

// Starts a verified manager installer as a separate process, never through a shell: the
// file itself is the program, started with no arguments and not waited for. On Linux the
// installer is an executable file (a self-extracting installer); it is made executable
// for its owner only before it starts. Tests replace the starter.
class InstallerStarter
{
public:
    using Starter = std::function<bool(const QString &path)>;

    // The starter in use; an empty one restores the real one.
    static void setStarter(Starter starter);
    static bool start(const QString &path);

private:
    static bool startDetached(const QString &path);
};
