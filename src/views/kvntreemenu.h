#pragma once

#include <QMenu>

// The device tree's context menu for n compatible and c incompatible selected devices;
// each entry carries its action code as data. A mixed selection gets no entries.
class KVNTreeMenu : public QMenu
{
    Q_OBJECT
public:
    enum Code {
        InstallSoftware = 0,
        RemoveFromList = 3,
        Reboot = 4,
        InstallQueues = 5,
        Homepage = 7,
        EnterPassword = 8,
        ManageBackups = 9,
        DuplicateQueues = 11,
        Refresh = 12,
        CheckForUpdates = 13,
    };

    KVNTreeMenu(QWidget *tree, int n, int c);
};
