/*
 * Builds upload data by writing fields at fixed offsets into zeroed buffers, big-endian for images
 * and little-endian for driver files. Filler is computed from the byte index, so equal arguments
 * give equal bytes.
 */
#include "testimages.h"

#include <QtEndian>

// Works on its own copy of the image; offset + 4 must not exceed the image size.
QByteArray TestImages::withWord(QByteArray image, int offset, quint32 value)
{
    qToBigEndian<quint32>(value, image.data() + offset);
    return image;
}

QByteArray TestImages::image(const QByteArray &kind, quint32 major, quint32 minor, quint32 patch,
                             quint32 payloadSize)
{
    QByteArray image(128, '\0');
    memcpy(image.data(), "KVNI", 4);
    memcpy(image.data() + 4, kind.constData(), size_t(qMin<qsizetype>(kind.size(), 4)));
    image = withWord(image, 12, payloadSize);
    image = withWord(image, 32, major);
    image = withWord(image, 36, minor);
    image = withWord(image, 40, patch);
    QByteArray payload(qsizetype(payloadSize), '\0');
    // Runs 3, 10, 17 and so on; index 36 gives 255 and index 37 wraps to 6.
    for (quint32 i = 0; i < payloadSize; ++i)
        payload[i] = char((i * 7 + 3) & 0xFF);
    return image + payload;
}

QByteArray TestImages::driverFile(const QString &name, quint32 time, int payloadSize, quint32 magic)
{
    QByteArray file(40 + payloadSize, '\0');
    char *data = file.data();
    qToLittleEndian<quint32>(magic, data);
    qToLittleEndian<quint32>(quint32(file.size()), data + 4);
    // Cut to 28 bytes, the name fills at most bytes 8 to 35 and stays clear of the time stamp at
    // 36.
    const QByteArray utf8 = name.toUtf8().left(28);
    memcpy(data + 8, utf8.constData(), size_t(utf8.size()));
    qToLittleEndian<quint32>(time, data + 36);
    for (int i = 0; i < payloadSize; ++i)
        data[40 + i] = char('a' + (i + int(time)) % 26);
    return file;
}

QByteArray TestImages::multipartBody(const QByteArray &field, const QString &fileName,
                                     const QByteArray &content)
{
    return "--8fzn2L\r\ncontent-disposition: form-data; name=\"" + field + "\"; filename=\"" +
           fileName.toUtf8() + "\"\r\nContent-Transfer-Encoding: binary\r\n\r\n" + content +
           "\r\n--8fzn2L--\r\n";
}
