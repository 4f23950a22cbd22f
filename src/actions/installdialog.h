#pragma once

#include "actions/actiondialog.h"
#include "actions/deviceaction.h"

#include <QStringList>

// What the two upload dialogs of a software installation share: the window title, the
// boxes and event-log entries for each device, the per-device result with
// installDone(address, failed), the progress of a transfer and the result text.
class InstallDialog : public ActionDialog
{
    Q_OBJECT
public:
    explicit InstallDialog(QWidget *parent = nullptr);

signals:
    // Once per device reached: its address and whether the installation there failed.
    void installDone(const QString &address, bool error);

public slots:
    void setProgress(int done, int total);

protected:
    // The action this dialog runs (it owns it), reported through the slots below.
    void useAction(DeviceAction *action);
    // Nothing could be sent: every device is reported failed, with the reason logged.
    void failAll(const QStringList &devices, const QString &reason);
    virtual QString resultText() const = 0;

protected slots:
    virtual void requestStarted(int index, const QString &address);
    virtual void deviceDone(const QString &address, DeviceAction::Outcome outcome);

private slots:
    void loginFailed(const QString &address);
    void retrying(const QString &address, int attempt, int attempts, const QString &reason);
    void actionFinished();
};
