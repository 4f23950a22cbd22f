/*
 * Builds the subcommand objects. Each is created with the given parent, which deletes it as its
 * QObject child; the returned list holds plain pointers and owns nothing.
 */
#include "ctlcommands.h"

#include "ctlbackupcommand.h"
#include "ctldetails.h"
#include "ctlexporter.h"
#include "ctlhistory.h"
#include "ctlinstallcommand.h"
#include "ctlqueuescommand.h"
#include "ctlreboot.h"
#include "ctlrolloutcommand.h"
#include "ctlscan.h"
#include "ctlstatus.h"
#include "ctlupdatescommand.h"

QList<CtlCommand *> createCommands(QObject *parent)
{
    // An entry's position is its place in the help, so a new command goes where it should be
    // listed.
    QList<CtlCommand *> commands;
    commands.append(new CtlScan(parent));
    commands.append(new CtlStatus(parent));
    commands.append(new CtlDetails(parent));
    commands.append(new CtlReboot(parent));
    commands.append(new CtlInstallCommand(parent));
    commands.append(new CtlRolloutCommand(parent));
    commands.append(new CtlBackupCommand(parent));
    commands.append(new CtlQueuesCommand(parent));
    commands.append(new CtlUpdatesCommand(parent));
    commands.append(new CtlExporter(parent));
    commands.append(new CtlHistory(parent));
    return commands;
}
