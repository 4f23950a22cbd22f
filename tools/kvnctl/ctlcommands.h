#pragma once

#include <QList>

class CtlCommand;
class QObject;

// Every subcommand of kvnctl, in the order kvnctl --help lists them.
QList<CtlCommand *> createCommands(QObject *parent);
