#pragma once

#include "ctlcommand.h"

#include "records/recordsdatabase.h"
#include "rollout/rolloutplan.h"

#include <QPointer>

#include <memory>

class RolloutRunner;
struct RolloutRecord;

// kvnctl rollout: staged installations. "start IMAGE HOST..." records a new one and runs it,
// "resume ID" runs one that was stopped (halted, interrupted, killed), "abort ID" ends one
// (asking the process that runs it, if any), "status [ID]" shows its devices (the newest by
// default) and "list" every one. The records are the manager's local database, so the
// window sees what kvnctl runs and the other way round.
class CtlRolloutCommand : public CtlCommand
{
    Q_OBJECT
public:
    explicit CtlRolloutCommand(QObject *parent = nullptr);
    ~CtlRolloutCommand() override;

    QString name() const override { return QStringLiteral("rollout"); }
    QString synopsis() const override;
    QString description() const override;
    void addOptions(QCommandLineParser &parser) override;
    bool configure(const QCommandLineParser &parser, QStringList positional, CtlContext &context,
                   QString *error) override;
    bool takesHosts() const override { return false; }
    bool needsHosts() const override { return m_action == Start; }
    // 0: as many at a time as a batch holds, unless --parallel says otherwise.
    int defaultParallel() const override { return 0; }
    // Its devices' history rows go to the database it keeps the installation in.
    bool usesRecords() const override { return true; }
    QString recordsDirectory() const override { return m_directory; }
    QList<CtlColumn> columns() const override;
    void run(CtlContext &context) override;
    CtlJob *createJob(const QString &host, CtlContext &context) override;
    QStringList stop(CtlContext &context) override;

private:
    enum Action { Start, Resume, Abort, Status, List };

    bool readPlan(const QCommandLineParser &parser, QString *error);
    bool readId(const QStringList &positional, QString *error);
    void runRollout(CtlContext &context);
    void askGoAhead(CtlContext &context, int stage);
    void abortRollout(CtlContext &context);
    void printDevices(CtlContext &context, const RolloutRecord &record);
    void printList(CtlContext &context);
    // Prints the error and ends with exit status 1.
    void failWith(CtlContext &context, const QString &error);

    Action m_action = Status;
    RecordsDatabase m_records{QStringLiteral("kvnctl-rollouts")};
    RolloutPlan m_plan;
    QString m_directory;
    qint64 m_id = 0;
    bool m_retryFailed = false;
    QPointer<RolloutRunner> m_runner;
};
