/*
 * Makes driver files from a name, a time stamp, a size and a magic number, and reads the header
 * values back. The JSON form carries only those four values, never the payload: reading it
 * generates the bytes anew, and writing it takes time and magic from the header. A file whose
 * bytes came from elsewhere is thus not preserved by a trip through JSON.
 */
#include "driverfile.h"

#include "patternbytes.h"

#include <QtEndian>

quint32 DriverFile::readLittleEndian(const char *data)
{
    return qFromLittleEndian<quint32>(data);
}

quint32 DriverFile::magic() const
{
    // A file too short for a header reports 0, which magicValid refuses, so callers need no length
    // check of their own.
    return bytes.size() >= headerSize ? readLittleEndian(bytes.constData()) : 0;
}

quint32 DriverFile::time() const
{
    return bytes.size() >= headerSize ? readLittleEndian(bytes.constData() + 36) : 0;
}

DriverFile DriverFile::generate(const QString &name, quint32 time, qint64 size, quint32 magic)
{
    // The size counts the header. Anything below 40 is raised to 40, which keeps the payload
    // length from going negative; 4096 leaves 4056 bytes of payload.
    size = qMax<qint64>(size, headerSize);
    DriverFile file;
    file.name = name;
    const QByteArray utf8Name = name.toUtf8();
    file.bytes = QByteArray(headerSize, '\0') +
                 patternBytes(size - headerSize, seedFromText(utf8Name) ^ time);
    char *header = file.bytes.data();
    qToLittleEndian<quint32>(magic, header);
    qToLittleEndian<quint32>(quint32(size), header + 4);
    // The name is cut by bytes, not characters, and has no terminator once it fills the field. The
    // limit of 28 keeps it in bytes 8 to 35, just short of the time stamp at 36.
    memcpy(header + 8, utf8Name.constData(),
           size_t(qMin<qsizetype>(utf8Name.size(), nameFieldSize)));
    qToLittleEndian<quint32>(time, header + 36);
    return file;
}

bool DriverFile::fromJson(const QJsonObject &json, DriverFile *file, QString *error)
{
    const QString name = json.value("name").toString();
    if (name.isEmpty()) {
        *error = QStringLiteral("a driver file needs a name");
        return false;
    }
    const quint32 time = quint32(json.value("time").toDouble(1700000000));
    const qint64 size = qint64(json.value("size").toDouble(4096));
    // Read as a double because the default, 3735879696, does not fit a signed 32-bit int.
    const quint32 magic = quint32(json.value("magic").toDouble(magicValue));
    *file = generate(name, time, size, magic);
    return true;
}

QJsonObject DriverFile::toJson() const
{
    return QJsonObject{{"name", name},
                       {"time", double(time())},
                       {"size", double(bytes.size())},
                       {"magic", double(magic())}};
}
