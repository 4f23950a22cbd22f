#pragma once

#include "ctlcommand.h"

#include <QDateTime>

// kvnctl history [HOST...] [--since DATE]: what the manager did to the devices (the
// window's actions and kvnctl's alike), one row per device and action, oldest first, from
// the history in the local database. Without hosts every device's rows; --since leaves out
// the older ones. A row's "ok" says whether the action succeeded, its "error" why not.
class CtlHistory : public CtlCommand
{
    Q_OBJECT
public:
    using CtlCommand::CtlCommand;

    QString name() const override { return QStringLiteral("history"); }
    QString synopsis() const override;
    QString description() const override;
    void addOptions(QCommandLineParser &parser) override;
    bool configure(const QCommandLineParser &parser, QStringList positional, CtlContext &context,
                   QString *error) override;
    bool needsHosts() const override { return false; }
    bool usesRecords() const override { return true; }
    QString recordsDirectory() const override { return m_directory; }
    QList<CtlColumn> columns() const override;
    void run(CtlContext &context) override;
    CtlJob *createJob(const QString &host, CtlContext &context) override;

private:
    QDateTime m_since;
    QString m_directory;
};
