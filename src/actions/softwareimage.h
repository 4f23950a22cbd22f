#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <array>

// The 128-byte header of a device image file (".bin"): whether the file is an image at
// all, its kind and version for the user, and its major version for matching it to a
// device. Only the header is read; the payload behind it is never read or checked.
//
// A failed check returns false, writes its reason to the debug output and keeps it for
// the user (errorString()); telling the user is the caller's job. The header keeps what
// was read last, also after a failed check.
class SoftwareImage
{
    Q_DECLARE_TR_FUNCTIONS(SoftwareImage)

public:
    static constexpr int HeaderSize = 128;

    // Reads and checks the header of the file at path; remembers the path.
    bool load(const QString &path);
    // The checks that follow reading: header holds the file's first bytes (only the first
    // HeaderSize count; fewer is a read error) and fileSize is the whole file's size.
    // Log lines name the path last given to load().
    bool fromHeader(const QByteArray &header, qint64 fileSize);

    bool valid() const { return m_valid; }
    // Why the last check failed, for the user ("it is too short ..."); empty when valid.
    QString errorString() const { return m_error; }
    QString path() const { return m_path; }
    // The kind and version as the user sees them; null strings when not valid.
    QString typeText() const;
    // The kind as a word that stays the same in every language, for scripts: "software",
    // "firmware", "patch", "module", "backup" or "other"; null when not valid.
    QString kindName() const;
    QString versionText() const;
    // Meaningful only when valid.
    quint32 majorVersion() const { return word(MajorWord); }
    quint32 payloadSize() const { return word(PayloadWord); }
    // The header's bytes as read last (HeaderSize of them once a header was read).
    QByteArray headerBytes() const { return m_headerBytes; }
    // Whether the file at path() still holds this valid image: read again, the same header
    // bytes, and so the same size. An image goes out only as it was checked.
    bool isUnchanged() const;
    bool isSoftwareOrModule() const;
    bool isFirmware() const { return m_valid && word(TypeWord) == Firmware; }
    // The version a device reports once it runs this image ("16.4.2": major, minor as
    // counted, patch), for software and firmware images; null for every other kind.
    QString deviceVersion() const;

    // Whether an image of this major version suits a device with these versions: the
    // major must equal the first number of either. A version that does not begin with a
    // decimal number (an empty one too) has no first number and matches no image.
    static bool suits(quint32 major, const QString &swversion, const QString &fwversion);

private:
    static constexpr quint32 Magic = 0x4B564E49; // "KVNI"

    // The type field: the kind's letters padded with zero bytes, read as one word.
    enum Kind : quint32 {
        Software = 0x73770000,   // "sw"
        Firmware = 0x66770000,   // "fw"
        Patch = 0x70617400,      // "pat"
        Module = 0x6D6F6400,     // "mod"
        Backup = 0x62616B00,     // "bak"
        ThirdParty = 0x33726400, // "3rd"
        Bootstrap = 0x62737000,  // "bsp"
    };

    // Word indexes of the fields read; the header's first 80 bytes are twenty words.
    enum Word {
        MagicWord = 0,
        TypeWord = 1,
        PayloadWord = 3,
        MajorWord = 8,
        MinorWord = 9,
        PatchWord = 10,
        WordCount = 20
    };

    quint32 word(Word index) const { return m_header[index]; }
    // Logs that only count bytes of the header could be read (-1: reading failed).
    bool readError(qint64 count);
    bool fail(const QString &reason);

    // The header's words in host order; the 48 bytes behind them are never decoded.
    std::array<quint32, WordCount> m_header{};
    QByteArray m_headerBytes;
    QString m_path;
    QString m_error;
    bool m_valid = false;
};
