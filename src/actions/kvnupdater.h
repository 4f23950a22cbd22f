#pragma once

#include "actions/kvninstaller.h"

// The installation dialog for a selection that holds devices not compatible with the
// manager: only software and module images are accepted (all such devices take), and only
// the address column is shown. The not-compatible devices get the image through their old
// protocol; any others in the selection through the current one, greyed as usual when the
// image does not suit their versions.
class KVNUpdater : public KVNInstaller
{
    Q_OBJECT
public:
    explicit KVNUpdater(QWidget *parent = nullptr);

    // The hosts among the devices that are not compatible with the manager.
    void setNotCompatible(const QStringList &hosts) { setOldProtocol(hosts); }
    void setDevices(const QStringList &addresses, const QList<QStringList> &rows) override;
    // The device addresses, in the order given.
    QStringList addresses() const { return m_addresses; }

public slots:
    void selectImage() override;

private:
    QStringList m_addresses;
};
