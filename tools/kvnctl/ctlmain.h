#pragma once

#include "ctlcontext.h"
#include "passwordsource.h"

#include "records/recordsdatabase.h"

#include <QCommandLineOption>
#include <QList>
#include <QObject>
#include <QStringList>

class CtlCommand;
class CtlOutput;
class CtlSignals;
class QCommandLineParser;

// kvnctl's start: reads the common options and the subcommand's, gathers the hosts and
// passwords, and runs the subcommand on the event loop. Exit status 0 when every device
// succeeded, 1 when some failed or standard output could not be written, 2 for a usage
// error or a local problem found before anything is sent, 128 + the signal when SIGINT,
// SIGTERM or SIGHUP ended the run (the rows that finished are printed).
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
    int printOnly(const QString &text) const;
    bool readCommonOptions(const QCommandLineParser &parser, CtlCommand *command, QString *error);
    bool gatherHosts(const QCommandLineParser &parser, const QStringList &hostArguments,
                     QString *error);
    void run(CtlCommand *command);
    // Ends the run early: the command stops, and the process exits with exitCode.
    void stopEarly(CtlCommand *command, int exitCode, const QString &why);
    // Opens the records the command's history rows go to; the work runs without them.
    void openRecords(CtlCommand *command);

    QList<CtlCommand *> m_commands;
    const QCommandLineOption m_hostsOption;
    const QCommandLineOption m_fromListOption;
    const QCommandLineOption m_groupOption;
    const QCommandLineOption m_passwordFileOption;
    const QCommandLineOption m_jsonOption;
    const QCommandLineOption m_csvOption;
    const QCommandLineOption m_parallelOption;
    const QCommandLineOption m_timeoutOption;
    const QCommandLineOption m_maxTimeOption;
    const QCommandLineOption m_quietOption;
    const QCommandLineOption m_unorderedOption;
    const QCommandLineOption m_versionOption;
    const QCommandLineOption m_helpOption;
    CtlSignals *m_signals;
    CtlContext m_context;
    PasswordSource m_passwords;
    RecordsDatabase m_records{QStringLiteral("kvnctl-records")};
    QHash<QString, QString> m_savedPasswords;
    bool m_stopped = false; // a signal or a failed write ended the run
};
