/*
 * Fills the menu from the make-up of the selection and later tells what was chosen. Ordinary
 * entries are known by the code in their data, group entries by the action itself. Group actions
 * carry no data, which reads as 0, the value of InstallSoftware, so ask isMoveToGroup() and
 * isNewGroup() before reading a code.
 */
#include "views/kvntreemenu.h"

#include "base/eventlog.h"

KVNTreeMenu::KVNTreeMenu(QWidget *tree, int n, int c) : QMenu(tree)
{
    if (n >= 1 && c >= 1) {
        EventLog::error(tr("Context menu error!"));
        return;
    }
    // With n = 0 and c = 1 this holds too: the homepage is offered, but not the reboot or the
    // queues.
    const bool single = n + c == 1;
    auto entry = [this](const QString &text, int code) { addAction(text)->setData(code); };

    entry(tr("&Install software"), InstallSoftware);
    if (single && n == 1)
        entry(tr("Manage &backup images"), ManageBackups);
    if (c == 0)
        entry(tr("Install &queues and drivers"), InstallQueues);
    if (single && n == 1)
        entry(tr("&Duplicate queues and drivers"), DuplicateQueues);
    entry(tr("Check for software &updates"), CheckForUpdates);
    if (c == 0) {
        addSeparator();
        entry(tr("&Reboot"), Reboot);
    }
    if (single)
        entry(tr("&Homepage"), Homepage);
    addSeparator();
    entry(tr("Remove from &list"), RemoveFromList);
    entry(tr("Enter HTTP &password"), EnterPassword);
    entry(tr("Re&fresh"), Refresh);
}

void KVNTreeMenu::addGroupEntries(const QStringList &groups, const std::optional<QString> &current)
{
    addSeparator();
    QMenu *move = addMenu(tr("Move to &group"));
    const auto target = [this, move, &current](const QString &text, const QString &group) {
        QAction *action = move->addAction(text);
        action->setCheckable(true);
        // An unset `current` equals no name, so nothing is ticked; an empty one ticks "Ungrouped".
        action->setChecked(current == group);
        m_moveTargets.insert(action, group);
    };
    for (const QString &group : groups)
        target(group, group);
    if (!groups.isEmpty()) {
        target(tr("Ungrouped"), QString());
        move->addSeparator();
    }
    m_newGroup = move->addAction(tr("&New group..."));
}

bool KVNTreeMenu::isMoveToGroup(QAction *chosen, QString *group) const
{
    // "New group..." is not in the hash, so it gives false here, and *group is left untouched.
    const auto found = m_moveTargets.constFind(chosen);
    if (found == m_moveTargets.cend())
        return false;
    *group = found.value();
    return true;
}
