/*
 * Passes each fleet alert to the event log, the status bar and the system tray in turn, with a
 * device's return shown as information and every other kind as a warning.
 */
#include "app/alertnotifier.h"

#include "base/eventlog.h"

#include <QApplication>
#include <QStatusBar>
#include <QSystemTrayIcon>

AlertNotifier::AlertNotifier(FleetAlerts *alerts, QStatusBar *statusBar, QObject *parent)
    : QObject(parent), m_statusBar(statusBar)
{
    connect(alerts, &FleetAlerts::alert, this, &AlertNotifier::notify);
}

void AlertNotifier::notify(FleetAlerts::Kind kind, const QString &, const QString &text)
{
    if (kind == FleetAlerts::DeviceBack)
        EventLog::info(text);
    else
        EventLog::warning(text);
    // The pointer becomes null if the status bar is destroyed first.
    if (m_statusBar)
        m_statusBar->showMessage(text, statusNoteMs);

    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    // One icon serves all later alerts. It has to be shown before showMessage(), which does
    // nothing for a hidden icon.
    if (m_trayIcon == nullptr) {
        m_trayIcon = new QSystemTrayIcon(QApplication::windowIcon(), this);
        m_trayIcon->setToolTip(QApplication::applicationDisplayName());
        m_trayIcon->show();
    }
    m_trayIcon->showMessage(tr("KVN Manager"), text,
                            kind == FleetAlerts::DeviceBack ? QSystemTrayIcon::Information
                                                            : QSystemTrayIcon::Warning);
}
