#pragma once

#include <QByteArray>
#include <QString>

// Device images and driver files built byte by byte from the documented layouts, for
// uploading to the simulator. Independent of kvnsim's own code.
class TestImages
{
public:
    // 128-byte header (big-endian words): "KVNI", kind padded to four bytes, payload
    // size at 12, major/minor/patch at 32/36/40; then payloadSize filler bytes.
    static QByteArray image(const QByteArray &kind, quint32 major, quint32 minor, quint32 patch,
                            quint32 payloadSize);
    static QByteArray withWord(QByteArray image, int offset, quint32 value);
    // A driver file: 40-byte little-endian header (magic 0xDEAD0010, total size, name,
    // time stamp at 36), then the payload.
    static QByteArray driverFile(const QString &name, quint32 time, int payloadSize,
                                 quint32 magic = 0xDEAD0010);
    // A body as the manager posts it: boundary 8fzn2L, lower-case disposition line.
    static QByteArray multipartBody(const QByteArray &field, const QString &fileName,
                                    const QByteArray &content);
    static QByteArray multipartType() { return "multipart/form-data, boundary=8fzn2L"; }
};
