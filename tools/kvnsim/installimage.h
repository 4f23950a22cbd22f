#pragma once

#include "driverfile.h"
#include "driverrecord.h"
#include "queuerecord.h"

#include <QList>
#include <QString>
#include <QStringList>

class QIODevice;

// The queue-and-driver install image that the manager uploads: a "kvninfo" document
// with "printers" and "drivers", followed by the raw driver files, each with its
// 40-byte header. Read with the simulator's own XML code, the way a device reads it.
// Of a driver file's header only the magic is read: each file begins with it and runs to
// the next one. The files are named in the order the drivers first name them.
class InstallImage
{
public:
    bool read(QIODevice *input, QString *error);

    const QList<QueueRecord> &printers() const { return m_printers; }
    const QList<DriverRecord> &drivers() const { return m_drivers; }
    const QList<DriverFile> &files() const { return m_files; }

    static constexpr qint64 maxDocumentSize = 16 * 1024 * 1024;

private:
    bool parseDocument(const QByteArray &document, QString *error);
    bool readFiles(QIODevice *input, QString *error);
    static qsizetype nextMagic(const QByteArray &files, qsizetype from);
    QStringList fileNames() const;

    QList<QueueRecord> m_printers;
    QList<DriverRecord> m_drivers;
    QList<DriverFile> m_files;
};
