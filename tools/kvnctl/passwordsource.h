#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// Where the devices' passwords come from: a password file that only its owner may read
// (lines "host password"), the passwords older managers kept in their device list, and
// otherwise the terminal, asked on /dev/tty with echo off when the request engine needs
// one. Without a terminal the answer is "cancelled" at once, so nothing ever waits for
// input that cannot come. Passwords are never printed.
class PasswordSource
{
public:
    // Reads the file; refuses it (false, *error) when group or others have any
    // permission on it, or a line's host is not acceptable.
    bool loadFile(const QString &path, QString *error);
    // Passwords that count unless the file gives one for the host.
    void addFallback(const QHash<QString, QString> &passwords);
    // Hands the passwords of these hosts to the request engine's cache.
    void apply(const QStringList &hosts) const;
    // Installs the terminal prompt as the engine's password prompt.
    static void installPrompt();
    // Asks on the controlling terminal; false without one, or on end of input.
    static bool askOnTerminal(const QString &title, const QString &label, QString *password);

    bool hasPassword(const QString &host) const;

private:
    QHash<QString, QString> m_passwords; // by host as written in lower case
};
