#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// The devices a command works on, gathered from the arguments, a host file and the
// manager's own device list, in that order, each once (names compared without case).
//
// Every host is checked before it goes anywhere: a name or a dotted address of letters,
// digits, dots, hyphens and underscores, at most 253 characters, not starting with a
// hyphen or a dot. Anything else (blanks, shell metacharacters, "../", control
// characters) is refused, and so is the whole command.
class CtlHosts
{
public:
    static constexpr int maximumHostLength = 253;

    static bool isAcceptable(const QString &host);

    // Hosts that are known to be acceptable.
    void add(const QStringList &hosts);
    // A refused argument is named by its position and quoted, with control characters
    // shown as "?" and a long one cut.
    bool addArguments(const QStringList &hosts, QString *error);
    // One host a line; "#" starts a comment, blank lines are skipped. "-" reads standard
    // input. A refused line is named by its number, never quoted.
    bool addFile(const QString &path, QString *error);
    // The manager's saved device list, read without writing anything back.
    bool addSavedList(QString *error);
    // The devices of these groups of the saved list, in the list's order. A group the list
    // does not have refuses the whole command; the message names the groups it has.
    bool addSavedGroups(const QStringList &groups, QString *error);

    QStringList hosts() const { return m_hosts; }
    // Passwords older versions of the manager kept in its list, by host.
    QHash<QString, QString> savedPasswords() const { return m_savedPasswords; }

    // An argument as a message shows it: in quotes, without control characters.
    static QString quoted(const QString &argument);

private:
    void append(const QString &host);
    // The saved list's devices, or (with `groups`) those of these groups.
    bool addSaved(const QStringList *groups, QString *error);

    QStringList m_hosts;
    QSet<QString> m_seen; // lower case
    QHash<QString, QString> m_savedPasswords;
};
