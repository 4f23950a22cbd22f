#pragma once

#include "ctlcolumn.h"
#include "ctlresult.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class CtlContext;
class CtlJob;
class CtlRunner;
class QCommandLineParser;

// A subcommand of kvnctl. main() picks it by name(), adds its options beside the common
// ones, hands it the positional arguments in configure() and then calls run() once; the
// command ends with done(exit code).
//
// The default run() is the per-device shape: prepare(), then one job per host (at most
// context.parallel at once), each result printed in host order, then finish(). Commands
// that are not per device (scan, updates) override run().
class CtlCommand : public QObject
{
    Q_OBJECT
public:
    explicit CtlCommand(QObject *parent = nullptr);

    virtual QString name() const = 0;        // "reboot"
    virtual QString synopsis() const = 0;    // "HOST..."
    virtual QString description() const = 0; // one line for kvnctl --help
    // The command's own options; the common ones are added by main().
    virtual void addOptions(QCommandLineParser &parser);
    // Reads the command's options and positional arguments (those after its name). With
    // takesHosts() the framework has taken the hosts out already: they are the arguments
    // after the first leadingArguments() ones. false and *error: a usage error, exit 2.
    virtual bool configure(const QCommandLineParser &parser, QStringList positional,
                           CtlContext &context, QString *error) = 0;
    // Whether HOST... follow the leading arguments. Without, the command places hosts
    // itself (CtlContext::addHosts()).
    virtual bool takesHosts() const { return true; }
    // Positional arguments before the hosts ("install IMAGE HOST...": 1).
    virtual int leadingArguments() const { return 0; }
    // Whether the command works on devices at all; without, no host is needed.
    virtual bool needsHosts() const { return true; }
    virtual int defaultParallel() const { return 1; }
    // Whether the command writes (or reads) the device history: main() then opens the
    // records in recordsDirectory() (after configure()) before run().
    virtual bool usesRecords() const { return false; }
    // The manager's database folder by default.
    virtual QString recordsDirectory() const;
    // --database PATH, for the commands that work on the local database: the folder it
    // names (or the folder of the kvndb file it names), else the manager's folder.
    static void addDatabaseOption(QCommandLineParser &parser);
    static QString databaseFolder(const QCommandLineParser &parser);
    // The table's columns, {field, header}; "host" and "result" are common fields.
    virtual QList<CtlColumn> columns() const = 0;

    virtual void run(CtlContext &context);
    // Work before the devices (reading an image, a list from a server). The default
    // emits prepared(true, {}) at once.
    virtual void prepare(CtlContext &context);
    virtual CtlJob *createJob(const QString &host, CtlContext &context) = 0;
    // After the last device's result has been printed, also when the run is stopped; the
    // default does nothing.
    virtual void finish(CtlContext &context);
    // Ends the run early (a signal, standard output gone): nothing more is sent, the jobs
    // still at work are cut off, the results that finished are printed, and done() never
    // comes. Returns the hosts left without a result.
    virtual QStringList stop(CtlContext &context);

signals:
    // false: every device fails with the error, exit status 1.
    void prepared(bool ok, const QString &error);
    void done(int exitCode);

protected:
    // The results of the default run() so far, in host order.
    const QList<CtlResult> &results() const { return m_results; }
    // 0 when every result is ok, 1 otherwise.
    static int exitCodeFor(const QList<CtlResult> &results);
    // One job per host of the context, as the options ask; complete() follows the last.
    void runJobs(CtlContext &context);
    // Prints the table and ends with done(): 1 when markFailed() was called or a device
    // failed, else 0.
    void complete(CtlContext &context);
    // Something besides the devices failed (the update server's list).
    void markFailed() { m_failed = true; }

private:
    void failAll(CtlContext &context, const QString &error);

    QList<CtlResult> m_results;
    CtlRunner *m_runner = nullptr;
    bool m_failed = false;
    bool m_completed = false;
};
