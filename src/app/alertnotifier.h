#pragma once

#include "fleet/fleetalerts.h"

#include <QObject>
#include <QPointer>

class QStatusBar;
class QSystemTrayIcon;

// Brings the fleet's alerts to the user: an entry in the event log, a note in the status
// line, and a desktop notification (through the desktop's notification service where the
// system tray reaches one, as a message of the tray icon otherwise; nothing where there is
// no tray at all).
class AlertNotifier : public QObject
{
    Q_OBJECT
public:
    static constexpr int statusNoteMs = 15000;

    AlertNotifier(FleetAlerts *alerts, QStatusBar *statusBar, QObject *parent = nullptr);

private:
    void notify(FleetAlerts::Kind kind, const QString &host, const QString &text);

    QPointer<QStatusBar> m_statusBar;
    QSystemTrayIcon *m_trayIcon = nullptr; // made on the first alert, where there is a tray
};
