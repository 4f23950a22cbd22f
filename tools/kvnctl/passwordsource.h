#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// Where the devices' passwords come from: a password file that only its owner may read
// (lines "host password"; "* password" for every host without a line of its own), the
// passwords older managers kept in their device list, and otherwise the terminal, asked
// on /dev/tty with echo off when the request engine needs one. Without a terminal the
// answer is "cancelled" at once, so nothing ever waits for input that cannot come.
// Passwords are never printed.
class PasswordSource
{
public:
    // The host of the line that serves every host without a line of its own.
    static const QString anyHost;

    // Reads the file, or a pipe (a process substitution such as <(pass show kvn)). A
    // file is refused (false, *error) when group or others have any permission on it, a
    // pipe also when it belongs to another user; so is a file whose line names no
    // acceptable host.
    //
    // A line is the host, one blank or tab, and the password: the rest of the line,
    // blanks at its start and end included. A host alone on its line has the empty
    // password. Lines that are empty or start with "#" are skipped.
    bool loadFile(const QString &path, QString *error);
    // Passwords that count for hosts the file gives no line of their own and no "*"
    // line serves.
    void addFallback(const QHash<QString, QString> &passwords);
    // Hands the passwords of these hosts to the request engine's cache.
    void apply(const QStringList &hosts) const;
    // Installs the terminal prompt as the engine's password prompt.
    static void installPrompt();
    // Asks on the controlling terminal; false without one, on end of input, and when a
    // signal ends the run (the terminal gets its echo back on every way out).
    static bool askOnTerminal(const QString &title, const QString &label, QString *password);

private:
    // Reads the lines of the file's content into m_passwords.
    bool readLines(const QString &path, const QByteArray &content, QString *error);
    // The password that counts for the host; null when there is none.
    QString passwordFor(const QString &host) const;

    QHash<QString, QString> m_passwords; // by host as written in lower case
    QHash<QString, QString> m_fallback;  // by host in lower case
};
