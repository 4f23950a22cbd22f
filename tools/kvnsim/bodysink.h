#pragma once

#include <QByteArray>

// Where a request body goes while it arrives. The connection hashes and counts every
// body itself; a sink decides what else happens to the bytes.
class BodySink
{
public:
    virtual ~BodySink() = default;
    virtual void write(const char *data, qsizetype size) = 0;
    // The last byte has arrived.
    virtual void finish() {}
};

// Keeps a small body (form data, an XML request) in memory, up to a limit; past the
// limit it keeps nothing more and remembers that it overflowed.
class MemoryBodySink : public BodySink
{
public:
    explicit MemoryBodySink(qsizetype limit) : m_limit(limit) {}
    void write(const char *data, qsizetype size) override;
    const QByteArray &bytes() const { return m_bytes; }
    bool overflowed() const { return m_overflowed; }

private:
    QByteArray m_bytes;
    qsizetype m_limit;
    bool m_overflowed = false;
};
