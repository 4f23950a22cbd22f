#pragma once

#include "fleet/fleetdevice.h"

#include <QHostAddress>
#include <QStringList>
#include <QTreeWidgetItem>

// One device row of the device tree: a device of the fleet, shown.
class KVNTreeItem : public QTreeWidgetItem, public FleetDevice
{
public:
    // `address` is what the host stands for, as far as it is known yet: a host given as a
    // name shows the name in column 2 and its address, once known, in column 1; a dotted
    // host shows only its address.
    KVNTreeItem(const QString &host, bool ssl, const QString &password, const QByteArray &cipher,
                const QHostAddress &address = QHostAddress());

    // Tool tips: column 3 tells of an available software update; the cell that shows a
    // failed row's error text holds the whole text, which the column is often too narrow
    // for.
    QVariant data(int column, int role) const override;
    // Keeps the address column's value as a number as well, for sorting.
    void setData(int column, int role, const QVariant &value) override;
    // Addresses sort as numbers (names after them), host names without regard to case,
    // every other column by its text.
    bool operator<(const QTreeWidgetItem &other) const override;

    // The row failed: `text` is shown in `column`. An empty text clears the failure.
    void setErrorText(int column, const QString &text);
    QString errorText() const { return m_errorText; }
    // The column that shows the error text in place of its value; -1 when none does.
    int errorColumn() const { return m_errorColumn; }

private:
    QString m_errorText;
    int m_errorColumn = -1;
    // The address column as a number, when it holds a dotted address: a sort of thousands
    // of rows compares each row many times.
    quint32 m_address = 0;
    bool m_hasAddress = false;
};
