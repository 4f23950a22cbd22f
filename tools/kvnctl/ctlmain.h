#pragma once

#include "ctlcontext.h"
#include "passwordsource.h"

#include <QCommandLineOption>
#include <QList>
#include <QObject>
#include <QStringList>

class CtlCommand;
class CtlOutput;
class QCommandLineParser;

// kvnctl's start: reads the common options and the subcommand's, gathers the hosts and
// passwords, and runs the subcommand on the event loop. Exit status 0 when every device
// succeeded, 1 when some failed, 2 for a usage error (nothing is sent then).
class CtlMain : public QObject
{
    Q_OBJECT
public:
    explicit CtlMain(QObject *parent = nullptr);

    // Returns the exit status when the process should end at once (help, usage error);
    // -1 when the command has been started: QCoreApplication::exit() ends it.
    int start(const QStringList &arguments);

private:
    void addCommonOptions(QCommandLineParser &parser) const;
    QString generalHelp(QCommandLineParser &parser) const;
    CtlCommand *command(const QString &name) const;
    int usageError(const QString &message) const;
    bool readCommonOptions(const QCommandLineParser &parser, CtlCommand *command, QString *error);
    bool gatherHosts(const QCommandLineParser &parser, const QStringList &hostArguments,
                     QString *error);

    QList<CtlCommand *> m_commands;
    const QCommandLineOption m_hostsOption;
    const QCommandLineOption m_fromListOption;
    const QCommandLineOption m_passwordFileOption;
    const QCommandLineOption m_jsonOption;
    const QCommandLineOption m_parallelOption;
    const QCommandLineOption m_timeoutOption;
    const QCommandLineOption m_helpOption;
    CtlContext m_context;
    PasswordSource m_passwords;
    QHash<QString, QString> m_savedPasswords;
};
