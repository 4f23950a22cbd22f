#pragma once

#include <QByteArray>

// Deterministic filler for generated images and files: the same seed gives the same
// bytes in every run, so digests in tests and in the record stay comparable.
QByteArray patternBytes(qint64 size, quint64 seed);
quint64 seedFromText(const QByteArray &text);

// The same bytes as patternBytes(), made piece by piece, so that a large body never has
// to exist in memory at once.
class PatternStream
{
public:
    explicit PatternStream(quint64 seed) : m_state(seed | 1) {}
    QByteArray next(qint64 size);

private:
    quint64 m_state;
};
