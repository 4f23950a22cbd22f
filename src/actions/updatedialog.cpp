/*
 * Ties the shared install dialog to an InstallAction. The constructor hands over the action and
 * applies the install settings to it, setUpload() fills in the devices and keeps the image, and
 * start() compares that image with the file before the base class begins sending. setUpload() has
 * to come before start(), which works from the kept image and the action's device list.
 */
#include "actions/updatedialog.h"

#include "actions/installaction.h"
#include "actions/installsettings.h"
#include "base/debuglog.h"
#include "base/uihooks.h"
#include "ui_fileloader.h"

#include <QFileInfo>

UpdateDialog::UpdateDialog(QWidget *parent) : InstallDialog(parent), m_install(new InstallAction)
{
    setAction(m_install);
    InstallSettings().applyTo(m_install);
    connect(m_install, &InstallAction::writingImage, this, &UpdateDialog::showWriting);
}

UpdateDialog::~UpdateDialog() = default;

void UpdateDialog::setUpload(const QStringList &addresses, const QString &imagePath)
{
    if (!QFileInfo::exists(imagePath)) {
        debugLog(0, "<13>Selected image %s does not exist.\n", qPrintable(imagePath));
        return;
    }
    SoftwareImage image;
    image.load(imagePath);
    setUpload(addresses, image);
}

void UpdateDialog::setUpload(const QStringList &addresses, const SoftwareImage &image)
{
    m_image = image;
    m_install->setDevices(addresses);
    form()->lbStatistic->clear();
    form()->lbAction->setText(tr("Installing \"%1\" ...").arg(image.path()));
}

void UpdateDialog::start()
{
    // With no devices there is nothing to install: the dialog is accepted and the image is not
    // looked at.
    if (m_install->devices().isEmpty()) {
        accept();
        return;
    }
    // What was chosen is what goes out: an image changed since is not sent to any device.
    if (!m_image.isUnchanged()) {
        const QString error =
            tr("The image %1 has changed since it was chosen").arg(m_image.path());
        UiHooks::warning(this, tr("Install software"), error);
        failAll(m_install->devices(), error);
        reject();
        return;
    }
    // The action gets the image only here, after the check; until then it is held in m_image
    // alone.
    m_install->setImage(m_image);
    InstallDialog::start();
}

void UpdateDialog::requestStarted(int index, const QString &address)
{
    InstallDialog::requestStarted(index, address);
    debugLog(0, "<13>Install image %s on %s...\n", qPrintable(m_image.path()), qPrintable(address));
}

QString UpdateDialog::resultText() const
{
    return m_install->resultText();
}

QString UpdateDialog::imageHolder() const
{
    return m_install->imageHolder();
}
