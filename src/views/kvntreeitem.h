#pragma once

#include <QHostAddress>
#include <QStringList>
#include <QTreeWidgetItem>

// One device row of the device tree. The password lives here for the session only;
// it is never written to the settings store.
class KVNTreeItem : public QTreeWidgetItem
{
public:
    // `address` is the host's resolved address when the host is a name (the caller has
    // already looked it up); a dotted host shows itself as its address.
    KVNTreeItem(const QString &host, bool ssl, const QString &password, const QByteArray &cipher,
                const QHostAddress &address = QHostAddress());

    // Column 3's tool tip tells of an available software update.
    QVariant data(int column, int role) const override;

    bool loaded = false;
    bool ok = false;
    bool notCompatible = false;
    QString host;
    QString password;
    QByteArray cipher; // left by older versions; kept, never used
    bool ssl = false;
    QStringList updateVersions;

    // Four dot-separated parts of digits only: the host is an address.
    static bool looksDotted(const QString &host);
};
