#include "views/kvntreemenu.h"

#include "base/eventlog.h"

KVNTreeMenu::KVNTreeMenu(QWidget *tree, int n, int c) : QMenu(tree)
{
    if (n >= 1 && c >= 1) {
        EventLog::error(tr("Context menu error!"));
        return;
    }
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
