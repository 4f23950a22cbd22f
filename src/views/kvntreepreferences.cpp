// The device tree's preferences: the dialog filled from the tree's state, and what the
// user accepted applied and saved at once.
#include "views/kvntree.h"

#include "base/appsettings.h"
#include "base/debuglog.h"
#include "base/uihooks.h"
#include "fleet/fleetalerts.h"
#include "queues/database.h"
#include "views/kvnpreferencesdlg.h"
#include "views/windowrecords.h"

#include <QDir>

namespace {

// The address and host-name columns are always shown.
constexpr int firstOptionalColumn = 3;

// Moves the local database to `directory` once the user has agreed. A database that
// cannot be opened there is reported with its reason, and the previous one is opened
// again, so that the program goes on with the data it had.
void moveDatabase(QWidget *parent, const QString &directory)
{
    // Asked before anything is closed, so a refusal leaves the open database and the setting as
    // they are.
    if (!UiHooks::question(parent, KVNTree::tr("Alter database directory"),
                           KVNTree::tr("The queues and drivers stored so far stay in %1 and are "
                                       "not shown while the database in %2 is in use.\n"
                                       "Use the database in %2?")
                               .arg(QDir::toNativeSeparators(databaseDirectory()),
                                    QDir::toNativeSeparators(directory)))) {
        debugLog(0, "<3>database directory kept\n");
        return;
    }
    debugLog(0, "<3>new database directory %s\n", qPrintable(directory));
    // Remembered before the close, as the way back if the new directory fails.
    const QString previous = databaseDirectory();
    closeDatabase();
    if (openDatabase(directory)) {
        // The window records follow the database, and the directory is saved only after the open
        // has succeeded, so a directory that failed does not reach the settings.
        WindowRecords::moveTo(directory);
        ScopedSettings settings;
        settings.setValue(QStringLiteral("Config/databasedir"),
                          QDir::toNativeSeparators(directory));
        return;
    }
    // The reason is read now, before opening the previous database again can replace it.
    QString text = KVNTree::tr("Failed to open the database in %1: %2")
                       .arg(QDir::toNativeSeparators(directory), lastDatabaseError());
    // Four outcomes are told apart. With no previous directory there is nothing to return to. If
    // the previous database opens and the records follow, all is as before. If it opens but the
    // records do not, the first test fails, yet databaseDirectory() names the previous directory
    // again. Otherwise the second open failed too, and lastDatabaseError() now gives its reason.
    if (previous.isEmpty())
        text += QLatin1Char('\n') + KVNTree::tr("No database is open.");
    else if (openDatabase(previous) && WindowRecords::moveTo(previous))
        text +=
            QLatin1Char('\n') +
            KVNTree::tr("The database in %1 stays in use.").arg(QDir::toNativeSeparators(previous));
    else if (databaseDirectory() == previous)
        text += QLatin1Char('\n') + KVNTree::tr("The database in %1 stays in use, without the "
                                                "history of actions.")
                                        .arg(QDir::toNativeSeparators(previous));
    else
        text +=
            QLatin1Char('\n') + KVNTree::tr("The database in %1 cannot be opened again: %2")
                                    .arg(QDir::toNativeSeparators(previous), lastDatabaseError());
    UiHooks::warning(parent, KVNTree::tr("Alter database directory"), text);
}

} // namespace

void KVNTree::preferences()
{
    KVNPreferencesDlg dialog(this);
    // Brings m_columns up to date with the screen before the dialog is filled from it. In the
    // short view the stored state is left alone.
    if (!m_shortView)
        storeColumnState();
    dialog.setColumns(m_columns);
    dialog.setPreferences(m_preferences);
    // Kept in the form the dialog is given, because the same string is compared after the dialog
    // closes to see whether the user changed the directory.
    const QString databaseShown = QDir::toNativeSeparators(databaseDirectory());
    dialog.setDatabaseDirectory(databaseShown);

    // Cancelling ends here: no choice made in the dialog is applied or saved.
    if (dialog.exec() != QDialog::Accepted)
        return;

    for (int number = firstOptionalColumn; number < m_columns.size(); ++number)
        m_columns[number].visible = dialog.isColumnTicked(number);
    m_columns[1].visible = true;
    m_columns[2].visible = true;
    // In the short view the choice takes effect when the view ends.
    if (!m_shortView)
        applyColumns();

    // A move that is refused or fails does not hold up the rest: the other preferences are still
    // applied and saved.
    if (dialog.databaseDirectory() != databaseShown)
        moveDatabase(this, dialog.databaseDirectory());
    applyPreferences(dialog.preferences());
    saveSettings();
}

void KVNTree::applyPreferences(const FleetPreferences &preferences)
{
    debugLog(0, "<3>preferences: refresh %s every %d s\n", preferences.autoRefresh ? "on" : "off",
             preferences.refreshInterval);
    // These two values go to the refresh object, along with whether the tree is visible now. The
    // other fields are copied one by one below, so a field added to FleetPreferences needs its own
    // line here.
    setAutoRefresh(preferences.autoRefresh, preferences.refreshInterval);
    m_preferences.backupDirectory = preferences.backupDirectory;
    m_preferences.autoDownload = preferences.autoDownload;
    m_preferences.proxy = preferences.proxy;
    m_preferences.updateCheck = preferences.updateCheck;
    m_preferences.alertDown = preferences.alertDown;
    m_preferences.alertBack = preferences.alertBack;
    m_preferences.alertVersion = preferences.alertVersion;
    // Reads the switches from m_preferences, so it has to come after the copies above.
    applyAlertSwitches();
    applyProxy();
}

void KVNTree::applyAlertSwitches()
{
    // Each switch is passed on whether it is on or off, so that turning an alert off reaches
    // m_alerts as well.
    m_alerts->setEnabled(FleetAlerts::DeviceDown, m_preferences.alertDown);
    m_alerts->setEnabled(FleetAlerts::DeviceBack, m_preferences.alertBack);
    m_alerts->setEnabled(FleetAlerts::VersionChanged, m_preferences.alertVersion);
}
