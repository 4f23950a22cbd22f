#pragma once

#include <QHash>
#include <QList>
#include <QString>

class Printer;
class Driver;

// One device's settings as it reported them: named text parameters plus its printer
// queues and drivers. The record owns its queue and driver records; copies are deep.
class KVN
{
public:
    explicit KVN(const QString &name = QString());
    KVN(const KVN &other);
    KVN &operator=(const KVN &other);
    ~KVN();

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    // The name, or the reported address when the record has no name.
    QString deviceName() const;

    QString value(const QString &key) const { return m_values.value(key); }
    const QHash<QString, QString> &values() const { return m_values; }
    void setValues(const QHash<QString, QString> &values) { m_values = values; }

    void addPrinter(const Printer &printer);
    void addDriver(const Driver &driver);
    int printerCount() const { return int(m_printers.size()); }
    int driverCount() const { return int(m_drivers.size()); }
    // Null outside 0..count-1; the record keeps ownership.
    Printer *printer(int index) const;
    Driver *driver(int index) const;
    const QList<Printer *> &printers() const { return m_printers; }
    const QList<Driver *> &drivers() const { return m_drivers; }

private:
    void copyFrom(const KVN &other);
    void deleteRecords();

    QHash<QString, QString> m_values;
    QList<Printer *> m_printers;
    QList<Driver *> m_drivers;
    QString m_name;
};
