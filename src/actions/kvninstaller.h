#pragma once

#include "actions/installationpolicy.h"
#include "actions/softwareimage.h"

#include <QDialog>
#include <QList>
#include <QSet>
#include <QStringList>

#include <memory>

class QTreeWidgetItem;
namespace Ui {
class UpdateDialog;
}

// Lets the user choose an image for the devices selected in the device tree, checks it,
// greys the devices it does not suit, and on "Install" sends it to the others. Each
// device's row then shows its result. Accepted only by "Close" once the installation has
// run, which tells the main window to read the devices again.
//
// Devices that already run the image's version are listed before anything is sent and
// left out unless the user confirms. Devices marked as not compatible with the manager
// (KVNUpdater) get the image through their own protocol, the others through the current
// one.
//
// "Install in stages…" hands the image and the compatible devices over to a staged
// installation instead (stagedInstallationRequested()): whoever runs those answers it, and
// closes the dialog when one was set up.
class KVNInstaller : public QDialog
{
    Q_OBJECT
public:
    explicit KVNInstaller(QWidget *parent = nullptr);
    ~KVNInstaller() override;

    // The devices' hosts, and per device its "ipaddr", "hostname", "swversion" and
    // "fwversion" texts, in the same order.
    virtual void setDevices(const QStringList &addresses, const QList<QStringList> &rows);

    const SoftwareImage &image() const { return m_image; }
    // The hosts the image is to be installed on, in row order.
    QStringList compatibleAddresses() const { return m_compatible; }
    // After "Install": the hosts of the current protocol where the installation went
    // through (their version can be checked when they are read again).
    QStringList installedHosts() const { return m_installed; }
    // How the installation ended, for the status line; empty before "Install".
    QString outcomeText() const { return m_outcome.join(QStringLiteral("; ")); }

    // Whether the image and the devices allow a staged installation: it checks the version
    // each device reports, which only software and firmware images of the current protocol
    // name.
    bool stagesPossible() const;

signals:
    void stagedInstallationRequested();

public slots:
    virtual void selectImage();
    void install();
    void installDone(const QString &address, bool error);
    // Cancelled while the device had the whole image: its row says that it may still
    // install it, and its version is checked like that of an installed device.
    void imageDelivered(const QString &address);
    // Once the installation has run, closing the dialog is what "Close" does.
    void reject() override;

protected:
    Ui::UpdateDialog *form() const { return m_ui.get(); }
    // Steps shared by both dialogs: asks for a file (with this caption), reads it, keeps
    // its directory, warns of an invalid image. True with a valid image.
    bool chooseImage(const QString &caption);
    // Greys the rows of the current protocol whose versions the image does not suit (the
    // others stay usable), fills the compatible list and warns when a row was greyed.
    void filterRows();
    void showImage();
    void setInstallEnabled(bool on);
    bool isOldProtocol(const QString &host) const { return m_oldProtocol.contains(host); }
    void setOldProtocol(const QStringList &hosts);
    QString hostOf(const QTreeWidgetItem *row) const;
    InstallationTarget targetOf(const QTreeWidgetItem *row) const;

private:
    QStringList confirmRepeats(const QStringList &hosts);
    QTreeWidgetItem *rowOf(const QString &host) const;
    void runUploads(const QStringList &current, const QStringList &old);
    void okClicked();

    std::unique_ptr<Ui::UpdateDialog> m_ui;
    SoftwareImage m_image;
    QString m_lastDirectory;
    QStringList m_compatible;
    QStringList m_installed;
    QSet<QString> m_oldProtocol;
    QStringList m_outcome;
    bool m_ran = false;
};
