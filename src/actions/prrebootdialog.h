#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

#include <memory>

namespace Ui {
class RebootStartDialog;
}

// Lists the devices about to be rebooted and asks for confirmation; on "Ok" it runs the
// reboot and marks each device's row with its result. Accepted only by "Close" once the
// reboot has run, which tells the main window that the devices are restarting.
class PrRebootDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PrRebootDialog(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~PrRebootDialog() override;

    // The devices' hosts, and per device its "ipaddr", "hostname", "swversion" and
    // "fwversion" texts, in the same order.
    void setDevices(const QStringList &addresses, const QList<QStringList> &rows);
    // How the reboot ended, for the status line; empty before it ran.
    QString outcomeText() const { return m_outcome; }

public slots:
    void reboot();
    void rebootDone(const QString &address, bool error);

private slots:
    void okClicked();

private:
    std::unique_ptr<Ui::RebootStartDialog> m_ui;
    QStringList m_addresses;
    bool m_rebooted = false;
    QString m_outcome;
};
