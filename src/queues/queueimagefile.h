#pragma once

#include "device/driver.h"
#include "device/printer.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QTemporaryFile;

// The upload body that installs queues and drivers on a device, built once from the local
// database into a temporary file that every device is sent: one multipart part
// (MultipartFraming) of the field "export" named after the file, which holds the kvninfo
// document and the driver files it needs.
//
// The driver files are copied in blocks; nothing the size of a file is held in memory.
// The file is removed with the object.
class QueueImageFile
{
public:
    QueueImageFile();
    ~QueueImageFile();

    // Builds the body in the system's temporary directory; false with errorString() when it
    // cannot be created, written or filled (the database's last error says why).
    bool build(const QList<Printer> &printers, const QList<Driver> &drivers);
    QString path() const;
    qint64 size() const;
    QString errorString() const { return m_error; }
    // The names of the queues and drivers the last build() took.
    QStringList queueNames() const { return m_queueNames; }
    QStringList driverNames() const { return m_driverNames; }

    // The install image carries driver names, environments and versions as ISO 8859-1; the
    // drivers among these that it cannot carry unchanged, as "name (environment)".
    static QStringList unencodable(const QList<Driver> &drivers);

private:
    std::unique_ptr<QTemporaryFile> m_file;
    QString m_error;
    QStringList m_queueNames;
    QStringList m_driverNames;
};
