#pragma once

#include <QByteArray>

// Deterministic filler for generated images and files: the same seed gives the same
// bytes in every run, so digests in tests and in the record stay comparable.
QByteArray patternBytes(qint64 size, quint64 seed);
quint64 seedFromText(const QByteArray &text);
