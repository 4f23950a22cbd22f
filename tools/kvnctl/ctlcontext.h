#pragma once

#include <QString>
#include <QStringList>

class CtlOutput;
class PasswordSource;

// What every subcommand gets: the common options as parsed, and the services it prints
// and logs in with. The hosts come from the arguments, --hosts, --from-list and --group,
// checked, without duplicates, in the order given.
class CtlContext
{
public:
    QStringList hosts;
    int parallel = 1;  // --parallel, or the command's default when not given
    int maxTimeMs = 0; // --max-time: how long one device may take in all; 0 for no limit
    bool json = false;
    bool csv = false;
    bool quiet = false;     // --quiet: only what went wrong
    bool unordered = false; // --unordered: each result as its device finishes
    CtlOutput *output = nullptr;
    PasswordSource *passwords = nullptr;
    bool progressToTerminal = false; // standard error is a terminal

    // Appends hosts given by a command that places them itself (takesHosts() false): each
    // is checked as a host argument is; false and *error for the first that is refused.
    bool addHosts(const QStringList &more, QString *error);
};
