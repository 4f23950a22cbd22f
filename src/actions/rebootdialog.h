#pragma once

#include "actions/actiondialog.h"
#include "actions/deviceaction.h"

class RebootAction;

// Sends the reboot request to each device in turn and reports each device's result with
// rebootDone(address, failed). Its bar counts the devices.
class RebootDialog : public ActionDialog
{
    Q_OBJECT
public:
    explicit RebootDialog(QWidget *parent = nullptr);

    void setDevices(const QStringList &addresses);

signals:
    void rebootDone(const QString &address, bool error);

protected:
    QString resultText() const override;

protected slots:
    void requestStarted(int index, const QString &address) override;
    void deviceDone(const QString &address, DeviceAction::Outcome outcome) override;

private:
    RebootAction *m_reboot;
};
