#pragma once

#include <QHash>
#include <QMenu>

#include <optional>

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

    // Adds "Move to group" with an entry for each group, one for no group (when there are
    // groups) and "New group..."; `current` is the selection's group when its devices share
    // one (empty for none), marked in the menu.
    void addGroupEntries(const QStringList &groups, const std::optional<QString> &current);
    // Whether `chosen` is a move to a group (an empty name for no group); *group is its group.
    bool isMoveToGroup(QAction *chosen, QString *group) const;
    bool isNewGroup(QAction *chosen) const { return chosen && chosen == m_newGroup; }

private:
    QHash<QAction *, QString> m_moveTargets;
    QAction *m_newGroup = nullptr;
};
