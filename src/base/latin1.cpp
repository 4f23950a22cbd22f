/*
 * Converts UTF-16 text to single bytes, one per character, with "?" for what does not fit.
 */
#include "base/latin1.h"

QByteArray latin1Bytes(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.unicode() < 0x100) {
            bytes.append(char(c.unicode()));
            continue;
        }
        // Skips the second half of a pair; a lone surrogate still gives one "?".
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        bytes.append('?');
    }
    return bytes;
}
