#pragma once

#include "actions/installdialog.h"
#include "actions/softwareimage.h"
#include "actions/uploadbody.h"

class InstallAction;

// Installs an image on devices of the current protocol: builds the upload body once, in
// a temporary file (the window stays responsive and Cancel works meanwhile), then posts it
// to each device in turn, logging in first where the device's version asks for it.
//
// A body that cannot be built (the image cannot be read, has changed since it was chosen,
// or the disk is full) is a failure: a warning names the file and the reason, every device
// is reported failed, and the dialog is rejected.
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
    // The body file once it is complete; it is removed with the dialog.
    QString bodyPath() const { return m_body.path(); }

public slots:
    void start() override;
    void abort() override;

protected:
    QString resultText() const override;
    QString imageHolder() const override;

protected slots:
    void requestStarted(int index, const QString &address) override;

private slots:
    void bodyFinished(bool ok);

private:
    InstallAction *m_install;
    SoftwareImage m_image;
    UploadBody m_body;
};
