#include "testimage.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtEndian>
#include <QtTest>

void writeImage(const QString &path, const QByteArray &kind, quint32 major, quint32 minor,
                quint32 patch, qint64 payloadSize)
{
    QByteArray header(128, '\0');
    memcpy(header.data(), "KVNI", 4);
    memcpy(header.data() + 4, kind.constData(), size_t(kind.size()));
    qToBigEndian<quint32>(quint32(payloadSize), header.data() + 12);
    qToBigEndian<quint32>(major, header.data() + 32);
    qToBigEndian<quint32>(minor, header.data() + 36);
    qToBigEndian<quint32>(patch, header.data() + 40);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(header), qint64(128));
    // Written a block at a time, so that images of hundreds of MiB need no more memory. Each
    // 8-byte word is a mix of its own position, so no stretch of the payload repeats: a body
    // that sends a block twice, or drops one, does not give the image's digest.
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 offset = 0; offset < payloadSize; offset += block.size()) {
        for (int i = 0; i < block.size(); i += 8) {
            const quint64 word = quint64((offset + i) / 8 + 1) * 0x9E3779B97F4A7C15ull;
            qToLittleEndian<quint64>(word ^ (word >> 29), block.data() + i);
        }
        const qint64 n = qMin<qint64>(payloadSize - offset, block.size());
        QCOMPARE(file.write(block.constData(), n), n);
    }
}

QString expectedDigest(const QByteArray &fileName, const QString &imagePath)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData("--8fzn2L\r\ncontent-disposition: form-data; name=\"binfile\"; filename=\"" +
                 fileName + "\"\r\nContent-Transfer-Encoding: binary\r\n\r\n");
    QFile image(imagePath);
    if (!image.open(QIODevice::ReadOnly))
        return QStringLiteral("image unreadable");
    hash.addData(&image);
    hash.addData("\r\n--8fzn2L--\r\n");
    return QString::fromLatin1(hash.result().toHex());
}
