#pragma once

#include "actions/installdialog.h"
#include "actions/softwareimage.h"

class InstallAction;

// Installs an image on devices of the current protocol: posts it to each device in turn,
// streamed from the image file itself, logging in first where the device's version asks
// for it.
//
// The image is validated once more before anything is sent: one that cannot be read or has
// changed since it was chosen is a failure: a warning names the file, every device is
// reported failed, and the dialog is rejected. A change between two devices fails the
// devices that come after it (InstallAction).
class UpdateDialog : public InstallDialog
{
    Q_OBJECT
public:
    explicit UpdateDialog(QWidget *parent = nullptr);
    ~UpdateDialog() override;

    // The devices and the image to install. With a path the image is read and checked
    // now; with an image it is the one validated when it was chosen. A path that does not
    // exist changes nothing.
    void setUpload(const QStringList &addresses, const QString &imagePath);
    void setUpload(const QStringList &addresses, const SoftwareImage &image);

    InstallAction *installAction() const { return m_install; }

public slots:
    void start() override;

protected:
    QString resultText() const override;
    QString imageHolder() const override;

protected slots:
    void requestStarted(int index, const QString &address) override;

private:
    InstallAction *m_install;
    SoftwareImage m_image;
};
