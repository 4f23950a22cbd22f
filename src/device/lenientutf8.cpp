#include "device/lenientutf8.h"

#include <QtGlobal>

#include <cstring>

namespace {

constexpr quint64 everyByte = 0x0101010101010101ULL;
// Buffers are kept between chunks, but not once one huge chunk has made them big.
constexpr qsizetype maxKeptCapacity = qsizetype(1) << 20;

void recycle(QByteArray &buffer)
{
    if (buffer.capacity() > maxKeptCapacity)
        buffer.clear();
    else
        buffer.resize(0);
}

bool isAllowedControl(uchar c)
{
    return c == '\t' || c == '\n' || c == '\r';
}

// The length of the well-formed UTF-8 sequence at p (the byte ranges of the Unicode
// standard: no overlong forms, no surrogates, nothing past U+10FFFF); 0 when there is
// none; -1 when end cuts it off before it could be told.
int sequenceLength(const uchar *p, const uchar *end)
{
    const uchar lead = *p;
    int length = 0;
    uchar low = 0x80;
    uchar high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0)
            low = 0xa0;
        else if (lead == 0xed)
            high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0)
            low = 0x90;
        else if (lead == 0xf4)
            high = 0x8f;
    } else {
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        if (p + i == end)
            return -1;
        if (p[i] < low || p[i] > high)
            return 0;
        low = 0x80;
        high = 0xbf;
    }
    return length;
}

// The first byte from p on that needs repairing (or the start of a cut-off sequence).
const uchar *skipValid(const uchar *p, const uchar *end)
{
    for (;;) {
        // Eight bytes at a time while all are printable ASCII: a byte below 0x20 wraps
        // round to set its top bit, a byte of 0x80 and above has it set already.
        while (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            if (((word - 0x20 * everyByte) | word) & (0x80 * everyByte))
                break;
            p += 8;
        }
        if (p == end)
            return p;
        const uchar c = *p;
        if (c >= 0x20 && c < 0x80) {
            ++p;
        } else if (c < 0x20) {
            if (!isAllowedControl(c))
                return p;
            ++p;
        } else {
            const int length = sequenceLength(p, end);
            if (length <= 0)
                return p;
            p += length;
        }
    }
}

void appendLatin1(QByteArray &out, uchar c)
{
    out.append(char(0xc0 | (c >> 6)));
    out.append(char(0x80 | (c & 0x3f)));
}

} // namespace

const QByteArray &LenientUtf8::repair(const QByteArray &chunk)
{
    const QByteArray *input = &chunk;
    if (!m_carry.isEmpty()) {
        recycle(m_joined);
        m_joined.append(m_carry).append(chunk);
        m_carry.clear();
        input = &m_joined;
    }
    const auto *const begin = reinterpret_cast<const uchar *>(input->constData());
    const uchar *const end = begin + input->size();
    const uchar *p = skipValid(begin, end);
    if (p == end)
        return *input;

    recycle(m_out);
    m_out.reserve(input->size() + 16);
    const uchar *from = begin;
    while (p != end) {
        m_out.append(reinterpret_cast<const char *>(from), p - from);
        if (*p < 0x80) {
            ++p; // a control character: dropped
        } else if (sequenceLength(p, end) < 0) {
            m_carry = QByteArray(reinterpret_cast<const char *>(p), end - p);
            p = end;
        } else {
            appendLatin1(m_out, *p++);
        }
        from = p;
        p = skipValid(p, end);
    }
    m_out.append(reinterpret_cast<const char *>(from), end - from);
    return m_out;
}

QByteArray LenientUtf8::flush()
{
    QByteArray out;
    for (char c : std::as_const(m_carry))
        appendLatin1(out, uchar(c));
    m_carry.clear();
    return out;
}

void LenientUtf8::reset()
{
    m_carry.clear();
    recycle(m_joined);
    recycle(m_out);
}
