#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// A driver file as the devices store and serve it: a 40-byte header, then the payload.
// Header (little-endian): 0 magic 0xDEAD0010 (bit 0 free), 36 the file's time stamp.
// Bytes 4 to 35 are the writer's own: the files made here hold the whole file size and
// the first 28 bytes of the file name (zero-padded), which no reader may count on.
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

    // {"name", "time", "size", "magic"}: a generated file with a valid header unless the
    // magic says otherwise.
    static bool fromJson(const QJsonObject &json, DriverFile *file, QString *error);
    QJsonObject toJson() const;
};
