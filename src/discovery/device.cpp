#include "discovery/device.h"

#include "base/debuglog.h"

#include <cstdio>
#include <cstring>

// Under AddressSanitizer the part of the buffer that the datagram did not fill is
// poisoned, so that a read past the bytes received traps like a read past the datagram.
#if defined(__SANITIZE_ADDRESS__)
#define KVN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KVN_ASAN 1
#endif
#endif
#ifdef KVN_ASAN
#include <sanitizer/asan_interface.h>
#define KVN_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define KVN_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define KVN_POISON(address, size) ((void)(address), (void)(size))
#define KVN_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace {

// The appliances' private subtree 1.3.6.1.4.1.7734 is 2B 06 01 04 01 BC 36 in BER.
// clang-format off
const unsigned char requestBytes[] = {
    0x30, 0x6D,                                     // message, 109 bytes
    0x02, 0x01, 0x00,                               // version 0 (SNMPv1)
    0x04, 0x06, 'p', 'u', 'b', 'l', 'i', 'c',       // community
    0xA0, 0x60,                                     // GetRequest-PDU, 96 bytes
    0x02, 0x04, 0x28, 0x80, 0x70, 0x42,             // request-id
    0x02, 0x01, 0x00,                               // error-status
    0x02, 0x01, 0x00,                               // error-index
    0x30, 0x52,                                     // variable-bindings, 82 bytes
    // sysName.0
    0x30, 0x0C, 0x06, 0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x05, 0x00, 0x05, 0x00,
    // 7734.2.1.4.0: type number
    0x30, 0x0F, 0x06, 0x0B, 0x2B, 0x06, 0x01, 0x04, 0x01, 0xBC, 0x36, 0x02, 0x01, 0x04, 0x00,
    0x05, 0x00,
    // 7734.2.1.3.0: hardware address
    0x30, 0x0F, 0x06, 0x0B, 0x2B, 0x06, 0x01, 0x04, 0x01, 0xBC, 0x36, 0x02, 0x01, 0x03, 0x00,
    0x05, 0x00,
    // 7734.2.1.12.0: minor version
    0x30, 0x0F, 0x06, 0x0B, 0x2B, 0x06, 0x01, 0x04, 0x01, 0xBC, 0x36, 0x02, 0x01, 0x0C, 0x00,
    0x05, 0x00,
    // 7734.2.1.13.0: patch level
    0x30, 0x0F, 0x06, 0x0B, 0x2B, 0x06, 0x01, 0x04, 0x01, 0xBC, 0x36, 0x02, 0x01, 0x0D, 0x00,
    0x05, 0x00,
};
// clang-format on
static_assert(sizeof(requestBytes) == 111, "the request is 111 bytes");

constexpr int MaximumNameLength = 256;
// The content of an element with this length byte runs to an end marker.
constexpr int IndefiniteLength = 0x80;

// A length byte with the high bit set starts the BER long form.
bool isLongForm(int length)
{
    return length >= 0x80;
}

// The community comes from the network; keep control characters out of the log.
QByteArray printable(const QByteArray &text)
{
    QByteArray out = text;
    for (char &c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            c = '.';
    }
    return out;
}

} // namespace

Device::Device(const Device &other)
    : ip(other.ip), hostName(other.hostName), swVersion(other.swVersion), typeCode(other.typeCode),
      defaultName(other.defaultName)
{
}

Device::~Device()
{
    KVN_UNPOISON(m_buffer, sizeof(m_buffer));
}

Device &Device::operator=(const Device &other)
{
    ip = other.ip;
    hostName = other.hostName;
    swVersion = other.swVersion;
    typeCode = other.typeCode;
    defaultName = other.defaultName;
    return *this;
}

QByteArray Device::request()
{
    return QByteArray(reinterpret_cast<const char *>(requestBytes), sizeof(requestBytes));
}

bool Device::checkElement(quint8 tag, int rule)
{
    if (!available(2))
        return false;
    const int found = m_buffer[m_pos];
    if (found != tag) {
        debugLog(0, "<14>Invalid SNMP tag 0x%2.2X (expected 0x%2.2X)\n", found, tag);
        return false;
    }
    return checkLength(m_buffer[m_pos + 1], rule);
}

bool Device::checkLength(int length, int rule)
{
    if (rule > 0 && length != rule) {
        debugLog(0, "<14>Invalid SNMP length %d (expected %d)\n", length, rule);
        return false;
    }
    if (rule < 0 && length > -rule) {
        debugLog(0, "<14>SNMP length %d exeeds maximum (%d)\n", length, -rule);
        return false;
    }
    return true;
}

bool Device::readLength(int *length, int *headerSize) const
{
    if (!available(2))
        return false;
    const int first = m_buffer[m_pos + 1];
    if (!isLongForm(first) || first == IndefiniteLength) {
        *length = first == IndefiniteLength ? -1 : first;
        *headerSize = 2;
        return true;
    }
    const int count = first & 0x7F;
    if (count > 2 || !available(2 + count))
        return false;
    *length = 0;
    for (int i = 0; i < count; ++i)
        *length = *length << 8 | m_buffer[m_pos + 2 + i];
    *headerSize = 2 + count;
    return true;
}

bool Device::enterEnclosing(quint8 tag)
{
    int length = 0;
    int headerSize = 0;
    if (!checkElement(tag, 0) || !readLength(&length, &headerSize))
        return false;
    m_pos += headerSize;
    return true;
}

bool Device::skipToNextValue()
{
    // The binding's SEQUENCE tag is not examined, its length may take the long form; then
    // the OID's tag, also not examined.
    int length = 0;
    int headerSize = 0;
    if (!readLength(&length, &headerSize))
        return false;
    m_pos += headerSize + 1;
    if (!available(1) || isLongForm(m_buffer[m_pos]))
        return false;
    m_pos += 1 + m_buffer[m_pos];
    return true;
}

bool Device::enterValue(quint8 tag, int rule, int *length)
{
    if (!checkElement(tag, rule))
        return false;
    const quint8 count = m_buffer[m_pos + 1];
    if (isLongForm(count))
        return false;
    m_pos += 2;
    if (!available(count))
        return false;
    *length = count;
    return true;
}

bool Device::enterName(int *length)
{
    int headerSize = 0;
    if (!checkElement(0x04, 0) || !readLength(length, &headerSize) || *length < 0 ||
        !checkLength(*length, -MaximumNameLength))
        return false;
    m_pos += headerSize;
    return available(*length);
}

bool Device::readByteInteger(int *value)
{
    int length = 0;
    if (!enterValue(0x02, 1, &length))
        return false;
    *value = static_cast<signed char>(m_buffer[m_pos]);
    m_pos += 1;
    return true;
}

bool Device::parse(const QByteArray &datagram)
{
    ip.clear();
    hostName.clear();
    swVersion.clear();
    typeCode.clear();
    defaultName.clear();

    m_size = int(qMin<qsizetype>(datagram.size(), ReadLimit));
    KVN_UNPOISON(m_buffer, sizeof(m_buffer));
    std::memcpy(m_buffer, datagram.constData(), size_t(m_size));
    KVN_POISON(m_buffer + m_size, sizeof(m_buffer) - size_t(m_size));
    m_pos = 0;

    // The first eight bytes, or fewer when the datagram is shorter.
    char head[8 * 3 + 1] = {};
    for (int i = 0; i < qMin(m_size, 8); ++i)
        std::snprintf(head + 3 * i, 4, "%2.2X ", m_buffer[i]);
    debugLog(0, "<14>SNMP %s...\n", head);

    // The message header is passed over by searching for the version's INTEGER tag. Its
    // length is stepped over first when it takes the long form, whose bytes may hold 0x02.
    int length = 0;
    int headerSize = 0;
    if (m_size > 0 && m_buffer[0] == 0x30 && readLength(&length, &headerSize) && headerSize > 2)
        m_pos = headerSize;
    while (m_pos < m_size && m_buffer[m_pos] != 0x02)
        ++m_pos;
    if (m_pos >= m_size)
        return false;

    // Tag and length of the version are not examined.
    m_pos += 2;
    if (!available(1))
        return false;
    const int version = static_cast<signed char>(m_buffer[m_pos]);
    m_pos += 1;
    debugLog(0, "<14>SNMP version :    %d\n", version);
    if (version != 0) {
        debugLog(0, "<14>Invalid SNMP version %d\n", version);
        return false;
    }

    if (!enterValue(0x04, -64, &length))
        return false;
    const QByteArray community(reinterpret_cast<const char *>(m_buffer + m_pos), length);
    m_pos += length;
    debugLog(0, "<14>SNMP community :  %s\n", printable(community).constData());

    if (!enterEnclosing(0xA2))
        return false;

    if (!enterValue(0x02, 4, &length))
        return false;
    const quint32 requestId = quint32(m_buffer[m_pos]) << 24 | quint32(m_buffer[m_pos + 1]) << 16 |
                              quint32(m_buffer[m_pos + 2]) << 8 | quint32(m_buffer[m_pos + 3]);
    m_pos += 4;
    debugLog(0, "<14>SNMP request-id : 0x%8.8X\n", requestId);

    int errorStatus = 0;
    if (!readByteInteger(&errorStatus))
        return false;
    debugLog(0, "<14>SNMP error :      %s\n", errorStatus != 0 ? "Yes" : "No");
    if (errorStatus != 0)
        return false;

    m_pos += 3; // error-index, not examined

    // The binding list, binding 1 and its OID.
    if (!enterEnclosing(0x30) || !enterEnclosing(0x30))
        return false;
    if (!enterValue(0x06, 0, &length))
        return false;
    m_pos += length;

    if (!enterName(&length))
        return false;
    hostName = QString::fromLatin1(reinterpret_cast<const char *>(m_buffer + m_pos), length);
    m_pos += length;

    if (!skipToNextValue() || !enterValue(0x02, 2, &length))
        return false;
    const unsigned type = unsigned(m_buffer[m_pos]) << 8 | m_buffer[m_pos + 1];
    m_pos += 2;
    typeCode = QString::number(type);

    if (!skipToNextValue() || !enterValue(0x04, 6, &length))
        return false;
    defaultName = QString::asprintf("KVN%2.2X%2.2X%2.2X", m_buffer[m_pos + 3], m_buffer[m_pos + 4],
                                    m_buffer[m_pos + 5]);
    m_pos += 6;

    int minor = 0;
    int patch = 0;
    if (!skipToNextValue() || !readByteInteger(&minor))
        return false;
    if (!skipToNextValue() || !readByteInteger(&patch))
        return false;

    int major = 11;
    if (type == 243)
        major = 16;
    else if (type == 239 || type == 241)
        major = 15;
    swVersion = QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
    return true;
}
