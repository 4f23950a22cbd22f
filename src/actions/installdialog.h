#pragma once

#include "actions/actiondialog.h"
#include "actions/deviceaction.h"

#include <QStringList>

// What the two upload dialogs of a software installation share: the window title, the
// boxes and event-log entries for each device, the per-device result with
// installDone(address, failed), and the transfer's retries on the status line.
//
// Cancel stops the installation and logs which devices it did not reach. A device that
// had the whole image by then is no failure: it writes the image whatever this side does,
// and is reported with imageDelivered() instead of a result.
class InstallDialog : public ActionDialog
{
    Q_OBJECT
public:
    explicit InstallDialog(QWidget *parent = nullptr);

signals:
    // Once per device reached: its address and whether the installation there failed.
    void installDone(const QString &address, bool error);
    // Cancelled while the device had the whole image: it may still install it.
    void imageDelivered(const QString &address);

public slots:
    void abort() override;

protected:
    // Nothing could be sent: every device is reported failed, with the reason logged.
    void failAll(const QStringList &devices, const QString &reason);
    // The device that has the whole image and is writing it, if any.
    virtual QString imageHolder() const { return QString(); }
    // The bar says that the device is at work on the image, not that it is done.
    void showWriting(const QString &address);

protected slots:
    void retrying(const QString &address, int attempt, int attempts,
                  const QString &reason) override;
    void deviceDone(const QString &address, DeviceAction::Outcome outcome) override;

private:
    bool m_failedToStart = false; // failAll(): the dialog ends, but nothing was cancelled
};
