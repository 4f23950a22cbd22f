#pragma once

#include <QByteArray>
#include <QString>

// The 128-byte header of a device image: big-endian words, magic "KVNI" at 0, the kind
// ("sw", "fw", "pat", "mod", "bak", "3rd", "bsp", zero-padded) at 4, the payload size at
// 12, and major, minor and patch at 32, 36 and 40.
struct ImageHeader
{
    enum class Check { Valid, TooSmall, WrongMagic, WrongSize, WrongKind };

    QByteArray kind; // "sw", "fw", ...
    quint32 major = 0;
    quint32 minor = 0;
    quint32 patch = 0;
    quint32 payloadSize = 0;

    static constexpr int size = 128;
    static constexpr quint32 magicValue = 0x4B564E49; // "KVNI"

    // Checks a header as a device does: imageSize is the whole image, header included.
    static Check check(const QByteArray &header, qint64 imageSize, ImageHeader *parsed);
    static QString checkText(Check check);
    static bool isKnownKind(const QByteArray &kind);

    QByteArray build() const;
    // A complete image with a deterministic payload.
    static QByteArray buildImage(const QByteArray &kind, quint32 major, quint32 minor,
                                 quint32 patch, qint64 payloadSize);
    // major.minor.patch as a device reports it; for sw, fw and pat only the minor's low
    // four bits count.
    QString versionText() const;
};
