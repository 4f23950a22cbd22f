// The main window's staged installations: set up from the installation dialog, run in their
// own windows, and offered again at start-up when a run was cut short.
#include "app/orragui.h"
#include "ui_orragui.h"

#include "actions/kvninstaller.h"
#include "base/uihooks.h"
#include "views/rolloutplandialog.h"
#include "views/kvntree.h"
#include "views/rolloutwindow.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>

#include <memory>

// Returns the id of the rollout set up in the dialog, or 0 when the records are closed or the
// dialog was not accepted. Nothing is started here: openRolloutWindow() runs a rollout from its
// id.
qint64 OrraGui::installInStages(KVNInstaller *installer)
{
    if (!m_records.isOpen()) {
        UiHooks::warning(installer, tr("Install in stages"),
                         tr("Staged installations are kept in the records beside the local "
                            "database, which cannot be opened: %1")
                             .arg(m_records.errorString()));
        return 0;
    }
    RolloutPlanDialog dialog(m_records, installer);
    dialog.setInstallation(installer->image().path(), installer->compatibleAddresses());
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    return dialog.rolloutId();
}

void OrraGui::openRolloutWindow(qint64 id)
{
    auto *window = new RolloutWindow(m_records, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Connected before takeOver() and start(), so that no signal sent during either call is
    // missed.
    connect(window, &RolloutWindow::devicesInstalled, this, &OrraGui::reloadAfterAction);
    // The rows show the devices' states while the window runs the installation.
    auto shown = std::make_shared<QSet<QString>>();
    KVNTree *tree = m_ui->kvnTree;
    connect(window, &RolloutWindow::deviceStateChanged, tree,
            [tree, shown](const QString &host, const QString &stateText) {
                shown->insert(host);
                tree->setRolloutState(host, stateText);
            });
    // Gives each host that was touched an empty state text, once, however many states it went
    // through. The set is shared with the lambda above, because the window's own members are
    // already gone when destroyed() is sent. With the tree as context, the call is dropped if the
    // tree goes first.
    connect(window, &QObject::destroyed, tree, [tree, shown] {
        for (const QString &host : std::as_const(*shown))
            tree->setRolloutState(host, QString());
    });
    if (!window->takeOver(id)) {
        // The window was never shown, so WA_DeleteOnClose will not free it; its error text has to
        // be read before the delete.
        UiHooks::warning(this, tr("Staged installation"), window->errorString());
        delete window;
        return;
    }
    window->show();
    window->start();
}

void OrraGui::offerUnfinishedRollouts()
{
    // Unlike installInStages(), this stays silent when the records cannot be opened.
    if (!m_records.isOpen())
        return;
    const QList<RolloutRecord> rollouts = RolloutWindow::resumable(m_records);
    if (rollouts.isEmpty())
        return;
    QStringList lines;
    for (const RolloutRecord &rollout : rollouts) {
        // The count fills %n and the id %1; name and state then go in together, so that a "%3"
        // inside a file name is not taken for a placeholder.
        lines << tr("%1: %2 on %n device(s), %3", nullptr, int(rollout.devices.size()))
                     .arg(rollout.id)
                     .arg(QFileInfo(rollout.plan.imagePath).fileName(),
                          RolloutRecord::stateText(rollout.state));
    }
    QMessageBox box(QMessageBox::Question, tr("Staged installations"),
                    tr("These staged installations have not finished:\n%1\n\nResume them now?")
                        .arg(lines.join(QLatin1Char('\n'))),
                    QMessageBox::NoButton, this);
    QPushButton *resume = box.addButton(tr("&Resume"), QMessageBox::AcceptRole);
    resume->setObjectName(QStringLiteral("buResumeRollouts"));
    QPushButton *later = box.addButton(tr("&Later"), QMessageBox::RejectRole);
    later->setObjectName(QStringLiteral("buLater"));
    box.setDefaultButton(later);
    box.exec();
    // Closing the box or pressing Escape counts as Later, the only button with the reject role.
    if (box.clickedButton() != resume)
        return;
    for (const RolloutRecord &rollout : rollouts)
        openRolloutWindow(rollout.id);
}
