#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// A driver file as the devices store and serve it: a 40-byte header, then the payload.
// Header (little-endian): 0 magic 0xDEAD0010 (bit 0 free), 4 whole file size,
// 8 the first 28 bytes of the file name (zero-padded), 36 the file's time stamp.
// The size and name let a device split the files appended to an install image.
struct DriverFile
{
    QString name;
    QByteArray bytes; // header included

    static constexpr int headerSize = 40;
    static constexpr int nameFieldSize = 28;
    static constexpr quint32 magicValue = 0xDEAD0010;

    quint32 magic() const;
    quint32 time() const;

    static DriverFile generate(const QString &name, quint32 time, qint64 size,
                               quint32 magic = magicValue);
    static bool magicValid(quint32 magic) { return (magic & ~1u) == magicValue; }
    static quint32 readLittleEndian(const char *data);
    // The name field of a header, without its padding.
    static QByteArray nameField(const QByteArray &header);

    // {"name", "time", "size", "magic"}: a generated file with a valid header unless the
    // magic says otherwise.
    static bool fromJson(const QJsonObject &json, DriverFile *file, QString *error);
    QJsonObject toJson() const;
};
