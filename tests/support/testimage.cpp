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
    // Written a block at a time, so that images of hundreds of MiB need no more memory;
    // the pattern repeats every 2 KiB, so every block is the same.
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (int i = 0; i < block.size(); ++i)
        block[i] = char((i * 31 + 7) >> 3);
    for (qint64 left = payloadSize; left > 0; left -= block.size()) {
        const qint64 n = qMin<qint64>(left, block.size());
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
