/*
 * Parses, checks and builds the fixed-size header at the front of a device image. The reading and
 * the writing side use the same byte offsets, so a change of layout must be made in both. A
 * complete image is a serialized header followed by pattern bytes, as many as the header declares.
 * Such an image passes the check as long as its kind is a known one and its payload size fits 32
 * bits.
 */
#include "imageheader.h"

#include "patternbytes.h"

#include <QList>
#include <QtEndian>

namespace {

const QList<QByteArray> knownKinds{"sw", "fw", "pat", "mod", "bak", "3rd", "bsp"};

// Cuts or pads the kind to exactly four bytes, so "sw" becomes 's', 'w', 0, 0 and build can copy
// four bytes without reading past the end.
QByteArray kindField(const QByteArray &kind)
{
    QByteArray field = kind.left(4);
    field.append(QByteArray(4 - field.size(), '\0'));
    return field;
}

} // namespace

bool ImageHeader::isKnownKind(const QByteArray &kind)
{
    return knownKinds.contains(kind);
}

ImageHeader::Check ImageHeader::check(const QByteArray &header, qint64 imageSize,
                                      ImageHeader *parsed)
{
    // Must come before the reads below, which reach up to byte 43.
    if (header.size() < size || imageSize < size)
        return Check::TooSmall;
    const char *data = header.constData();
    if (qFromBigEndian<quint32>(data) != magicValue)
        return Check::WrongMagic;
    // Filled locally and copied out only at the end, so the caller's header keeps its old values
    // when a check fails.
    ImageHeader result;
    result.payloadSize = qFromBigEndian<quint32>(data + 12);
    // Compared in 64 bits: an image of 1128 bytes must declare a payload of exactly 1000.
    if (qint64(result.payloadSize) != imageSize - size)
        return Check::WrongSize;
    const QByteArray field = header.mid(4, 4);
    QByteArray kind = field;
    while (kind.endsWith('\0'))
        kind.chop(1);
    // All four bytes must match: "sw" must be followed by two zero bytes.
    if (!isKnownKind(kind) || field != kindField(kind))
        return Check::WrongKind;
    result.kind = kind;
    result.major = qFromBigEndian<quint32>(data + 32);
    result.minor = qFromBigEndian<quint32>(data + 36);
    result.patch = qFromBigEndian<quint32>(data + 40);
    *parsed = result;
    return Check::Valid;
}

QString ImageHeader::checkText(Check check)
{
    switch (check) {
    case Check::Valid:
        return QStringLiteral("valid image");
    case Check::TooSmall:
        return QStringLiteral("Image too small");
    case Check::WrongMagic:
        return QStringLiteral("Invalid image: wrong magic");
    case Check::WrongSize:
        return QStringLiteral("Invalid image: wrong size");
    case Check::WrongKind:
        return QStringLiteral("Invalid image: unknown image type");
    }
    // Reached only by a value outside the enumeration.
    return QString();
}

QByteArray ImageHeader::build() const
{
    // Starting from zeros leaves the bytes that no field covers, such as 8 to 11 and 44 to 127, at
    // zero.
    QByteArray header(size, '\0');
    char *data = header.data();
    qToBigEndian<quint32>(magicValue, data);
    memcpy(data + 4, kindField(kind).constData(), 4);
    qToBigEndian<quint32>(payloadSize, data + 12);
    qToBigEndian<quint32>(major, data + 32);
    qToBigEndian<quint32>(minor, data + 36);
    qToBigEndian<quint32>(patch, data + 40);
    return header;
}

QByteArray ImageHeader::buildImage(const QByteArray &kind, quint32 major, quint32 minor,
                                   quint32 patch, qint64 payloadSize)
{
    ImageHeader header;
    header.kind = kind;
    header.major = major;
    header.minor = minor;
    header.patch = patch;
    header.payloadSize = quint32(payloadSize);
    // Version 16.2.5 contributes 16 in the upper 32 bits and 0x20005 in the lower ones, so equal
    // arguments give equal images.
    const quint64 seed = seedFromText(kind) ^ (quint64(major) << 32) ^ (minor << 16) ^ patch;
    return header.build() + patternBytes(payloadSize, seed);
}

QString ImageHeader::versionText() const
{
    // A minor of 18 (0x12) is reported as 2 for "sw", but stays 18 for "mod".
    const bool lowMinor = kind == "sw" || kind == "fw" || kind == "pat";
    return QStringLiteral("%1.%2.%3").arg(major).arg(lowMinor ? (minor & 0xF) : minor).arg(patch);
}
