#pragma once

#include "actions/installdialog.h"

class OldInstallAction;

// Installs a software or module image on devices that are not compatible with the
// manager, in their own protocol: the image is uploaded, then applied, device after
// device. Each device is reported once, after its apply (or after a failed upload), and
// the dialog ends with the same result texts as UpdateDialog.
class UpdateOldDialog : public InstallDialog
{
    Q_OBJECT
public:
    explicit UpdateOldDialog(QWidget *parent = nullptr);
    ~UpdateOldDialog() override;

    // A path that does not exist changes nothing.
    void setUpload(const QStringList &addresses, const QString &imagePath);

    OldInstallAction *installAction() const { return m_install; }

public slots:
    void start() override;

protected:
    QString resultText() const override;

protected slots:
    void requestStarted(int index, const QString &address) override;
    void deviceDone(const QString &address, DeviceAction::Outcome outcome) override;

private:
    OldInstallAction *m_install;
};
