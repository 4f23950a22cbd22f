/*
 * Makes reproducible filler by advancing a 64-bit state one step for each byte. The state is kept
 * between calls, so pieces of 3 and 5 bytes join to the same bytes as one piece of 8.
 */
#include "patternbytes.h"

QByteArray patternBytes(qint64 size, quint64 seed)
{
    return PatternStream(seed).next(size);
}

QByteArray PatternStream::next(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint64 state = m_state;
    char *out = bytes.data();
    for (qint64 i = 0; i < size; ++i) {
        // xorshift64*: fast, and good enough not to compress to nothing
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        // Takes the top byte of the product, where the multiplication mixes best.
        out[i] = char((state * 0x2545F4914F6CDD1DULL) >> 56);
    }
    m_state = state;
    return bytes;
}

quint64 seedFromText(const QByteArray &text)
{
    quint64 hash = 1469598103934665603ULL; // FNV-1a
    for (char c : text) {
        hash ^= quint8(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}
