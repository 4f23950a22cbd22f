/*
 * Runs an OldInstallAction inside the shared install dialog. setUpload() gives the action its
 * image path and devices, and start() probes the file before the base class takes over. Each
 * device then passes through requestStarted(), where the apply step is shown differently from the
 * upload, and deviceDone() clears what that step left on the window.
 */
#include "actions/updateolddialog.h"

#include "actions/installsettings.h"
#include "actions/oldinstallaction.h"
#include "base/debuglog.h"
#include "base/uihooks.h"
#include "ui_fileloader.h"

#include <QFile>
#include <QFileInfo>
#include <climits>

UpdateOldDialog::UpdateOldDialog(QWidget *parent)
    : InstallDialog(parent), m_install(new OldInstallAction)
{
    setAction(m_install);
    InstallSettings().applyTo(m_install);
}

UpdateOldDialog::~UpdateOldDialog() = default;

void UpdateOldDialog::setUpload(const QStringList &addresses, const QString &imagePath)
{
    const QFileInfo image(imagePath);
    if (!image.exists()) {
        debugLog(0, "<13>Selected image %s does not exist.\n", qPrintable(imagePath));
        return;
    }
    m_install->setImage(imagePath);
    m_install->setDevices(addresses);
    form()->lbStatistic->clear();
    // The bar counts in int, so the file size is capped: an image of 3221225472 bytes gives a
    // range that ends at 2147483647.
    form()->pbTotal->setRange(0, int(qMin<qint64>(image.size(), INT_MAX)));
    form()->pbTotal->setValue(0);
}

void UpdateOldDialog::start()
{
    if (m_install->devices().isEmpty()) {
        accept();
        return;
    }
    // Gone since it was chosen: nothing is sent, and nothing passes for installed.
    QFile image(m_install->imagePath());
    // Opened only to see that it can be read; the local QFile closes again when start() returns.
    if (!image.open(QIODevice::ReadOnly)) {
        const QString reason =
            tr("Cannot open the image %1: %2").arg(m_install->imagePath(), image.errorString());
        UiHooks::warning(this, tr("Install software"), reason);
        failAll(m_install->devices(), reason);
        reject();
        return;
    }
    InstallDialog::start();
}

void UpdateOldDialog::requestStarted(int index, const QString &address)
{
    // The apply step returns before the base class is called, which therefore hears only of the
    // other steps. The wait cursor set here stays until deviceDone().
    if (m_install->step() == OldInstallAction::Apply) {
        form()->lbAction->setText(tr("Applying image %1").arg(m_install->imageName()));
        setCursor(Qt::WaitCursor);
        return;
    }
    form()->lbAction->setText(tr("Installing \"%1\" ...").arg(m_install->imageName()));
    InstallDialog::requestStarted(index, address);
}

void UpdateOldDialog::deviceDone(const QString &address, DeviceAction::Outcome outcome)
{
    // Also reached after a failed upload, when no wait cursor was set; unsetting it then changes
    // nothing.
    unsetCursor();
    InstallDialog::deviceDone(address, outcome);
}

QString UpdateOldDialog::resultText() const
{
    return m_install->resultText();
}
