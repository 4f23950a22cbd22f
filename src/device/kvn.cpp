/*
 * Holds heap copies of the printers and drivers it is given, which copyFrom() appends and
 * deleteRecords() frees; assignment frees first, so pointers handed out earlier then dangle.
 */
#include "device/kvn.h"

#include "device/driver.h"
#include "device/printer.h"

KVN::KVN(const QString &name)
    : m_name(name)
{
}

KVN::KVN(const KVN &other)
{
    copyFrom(other);
}

KVN &KVN::operator=(const KVN &other)
{
    // Self-assignment would otherwise delete the records about to be copied.
    if (this != &other) {
        deleteRecords();
        copyFrom(other);
    }
    return *this;
}

KVN::~KVN()
{
    deleteRecords();
}

QString KVN::deviceName() const
{
    // Gives an empty string when "ipaddr" is absent too.
    return m_name.isEmpty() ? value(QStringLiteral("ipaddr")) : m_name;
}

void KVN::addPrinter(const Printer &printer)
{
    m_printers.append(new Printer(printer));
}

void KVN::addDriver(const Driver &driver)
{
    m_drivers.append(new Driver(driver));
}

Printer *KVN::printer(int index) const
{
    return index >= 0 && index < m_printers.size() ? m_printers.at(index) : nullptr;
}

Driver *KVN::driver(int index) const
{
    return index >= 0 && index < m_drivers.size() ? m_drivers.at(index) : nullptr;
}

// Appends to both lists, so they must be empty beforehand.
void KVN::copyFrom(const KVN &other)
{
    m_name = other.m_name;
    m_values = other.m_values;
    m_printers.reserve(other.m_printers.size());
    for (const Printer *printer : other.m_printers)
        addPrinter(*printer);
    m_drivers.reserve(other.m_drivers.size());
    for (const Driver *driver : other.m_drivers)
        addDriver(*driver);
}

void KVN::deleteRecords()
{
    // qDeleteAll() leaves the freed pointers in the list, hence the clear().
    qDeleteAll(m_printers);
    m_printers.clear();
    qDeleteAll(m_drivers);
    m_drivers.clear();
}
