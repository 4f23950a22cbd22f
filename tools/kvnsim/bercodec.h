#pragma once

#include <QByteArray>
#include <QString>

// Reads the TLVs of an ASN.1 BER encoding one after another, short and long form
// lengths alike, never past the end of its input.
class BerReader
{
public:
    explicit BerReader(const QByteArray &data) : m_data(data) {}

    bool atEnd() const { return m_pos >= m_data.size(); }
    bool read(quint8 *tag, QByteArray *value);

    // Encoders: the length takes the short form below 128, the long form otherwise.
    static QByteArray tlv(quint8 tag, const QByteArray &value);
    static QByteArray integer(qint64 value);                   // minimal two's complement
    static QByteArray integerOfWidth(qint64 value, int bytes); // exactly that many bytes
    static QByteArray oid(const QString &dotted);
    static QString oidText(const QByteArray &encoded);
    static qint64 integerValue(const QByteArray &content);

private:
    QByteArray m_data;
    qsizetype m_pos = 0;
};
