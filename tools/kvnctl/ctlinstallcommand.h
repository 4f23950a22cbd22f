#pragma once

#include "ctlcommand.h"
#include "ctlinstalljob.h"

// kvnctl install IMAGE HOST...: the image checked as the installation dialogs check it,
// then installed on each device by the protocol it speaks (see CtlInstallJob). With
// --dry-run only the summaries are read, to say which devices would get the image.
class CtlInstallCommand : public CtlCommand
{
    Q_OBJECT
public:
    using CtlCommand::CtlCommand;

    QString name() const override { return QStringLiteral("install"); }
    QString synopsis() const override { return QStringLiteral("IMAGE HOST..."); }
    QString description() const override;
    void addOptions(QCommandLineParser &parser) override;
    bool configure(const QCommandLineParser &parser, QStringList positional, CtlContext &context,
                   QString *error) override;
    int leadingArguments() const override { return 1; }
    bool usesRecords() const override { return true; }
    QList<CtlColumn> columns() const override;
    void prepare(CtlContext &context) override;
    CtlJob *createJob(const QString &host, CtlContext &context) override;

private:
    QString m_imagePath;
    DeviceInstallationOptions m_options;
};
