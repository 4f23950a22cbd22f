/*
 * Walks the bytes from left to right and builds one string. ASCII is copied as it is; at a higher
 * byte the helper is asked whether a UTF-8 sequence starts there, and the walk moves on by the
 * whole sequence or by that single byte.
 */
#include "textdecoding.h"

namespace {

// Length of the UTF-8 sequence that starts at i, or 0 when it is not a valid one.
int utf8SequenceLength(const QByteArray &bytes, qsizetype i)
{
    const auto lead = quint8(bytes[i]);
    int length = 0;
    // C0 and C1 could only begin overlong forms of ASCII, so they count as no lead byte.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    else
        return 0;
    if (i + length > bytes.size())
        return 0;
    for (int k = 1; k < length; ++k) {
        if ((quint8(bytes[i + k]) & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

} // namespace

QString decodeMixedText(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    qsizetype i = 0;
    while (i < bytes.size()) {
        const auto byte = quint8(bytes[i]);
        if (byte < 0x80) {
            text.append(QChar(byte));
            ++i;
            continue;
        }
        const int length = utf8SequenceLength(bytes, i);
        if (length > 0) {
            text.append(QString::fromUtf8(bytes.constData() + i, length));
            i += length;
        } else {
            // For example, E9 before a space begins no sequence: it becomes U+00E9 alone, and the
            // space is read next.
            text.append(QChar(byte));
            ++i;
        }
    }
    return text;
}
