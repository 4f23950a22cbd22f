/*
 * Fits the shared installation dialog to old-protocol devices: the constructor hides the version
 * columns and the staged installation, and selectImage() turns away image kinds these devices do
 * not take.
 */
#include "actions/kvnupdater.h"

#include "actions/installationpolicy.h"
#include "base/uihooks.h"
#include "ui_updatedialog.h"

KVNUpdater::KVNUpdater(QWidget *parent) : KVNInstaller(parent)
{
    form()->lbInfo->setText(tr("You can install a new Software Version or Module Image on the "
                               "KVNs that are not compatible with the KVN Manager."));
    // Starts at 1 so that column 0, the address, stays visible.
    for (int column = 1; column < form()->twKVNs->columnCount(); ++column)
        form()->twKVNs->setColumnHidden(column, true);
    // Devices of the old protocol report no version a staged installation could check.
    form()->buStaged->hide();
}

void KVNUpdater::setDevices(const QStringList &addresses, const QList<QStringList> &rows)
{
    m_addresses = addresses;
    KVNInstaller::setDevices(addresses, rows);
}

void KVNUpdater::selectImage()
{
    if (!chooseImage(tr("Select KVN Software or Module")))
        return;
    if (!image().isSoftwareOrModule()) {
        UiHooks::warning(this, tr("Image selection"), InstallationPolicy::oldProtocolRefusal());
        form()->leImage->clear();
        return;
    }
    // Both steps read the image that chooseImage() has loaded, so they come after it.
    filterRows();
    showImage();
}
