#pragma once

#include "ctlbackupjob.h"
#include "ctlcommand.h"

// kvnctl backup list HOST... | create HOST... | download HOST [NAME] [--output DIR] |
// delete HOST NAME...: the backup images of devices, as the backup dialog manages them.
class CtlBackupCommand : public CtlCommand
{
    Q_OBJECT
public:
    using CtlCommand::CtlCommand;

    QString name() const override { return QStringLiteral("backup"); }
    QString synopsis() const override;
    QString description() const override;
    void addOptions(QCommandLineParser &parser) override;
    bool configure(const QCommandLineParser &parser, QStringList positional, CtlContext &context,
                   QString *error) override;
    bool takesHosts() const override { return false; }
    bool usesRecords() const override { return true; }
    QList<CtlColumn> columns() const override;
    CtlJob *createJob(const QString &host, CtlContext &context) override;

private:
    bool configureOne(QStringList positional, CtlContext &context, QString *error);
    bool checkDirectory(QString *error) const;

    CtlBackupJob::Operation m_operation = CtlBackupJob::List;
    QStringList m_names;
    QString m_directory;
};
