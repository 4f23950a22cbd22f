// Feeds arbitrary datagrams to the discovery reply decoder. Under AddressSanitizer the
// decoder poisons the part of its buffer that the datagram did not fill, so a read past
// the bytes received traps. A second decoder that has just held a full buffer of other
// bytes must reach the same verdict: what lies past the datagram may not matter. Nor may
// bytes sent after an accepted reply: the decoder reads by position and stops at its end.
#include "discovery/device.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

bool sameFields(const Device &a, const Device &b)
{
    return a.hostName == b.hostName && a.typeCode == b.typeCode && a.defaultName == b.defaultName &&
           a.swVersion == b.swVersion;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray datagram(reinterpret_cast<const char *>(data), qsizetype(size));

    Device fresh;
    const bool accepted = fresh.parse(datagram);

    Device stale;
    stale.parse(QByteArray(Device::ReadLimit, '\x02'));
    if (stale.parse(datagram) != accepted)
        std::abort();
    if (accepted && !sameFields(stale, fresh))
        std::abort();

    if (accepted) {
        Device longer;
        if (!longer.parse(datagram + QByteArray(Device::ReadLimit, '\x30')) ||
            !sameFields(longer, fresh))
            std::abort();
    }

    // A copy is what the engine hands on.
    const Device copy(fresh);
    volatile qsizetype sink = copy.hostName.size() + copy.swVersion.size() + copy.typeCode.size() +
                              copy.defaultName.size() + copy.ip.size();
    (void)sink;
    return 0;
}
