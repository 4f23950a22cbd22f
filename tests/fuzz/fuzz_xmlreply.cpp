// Feeds arbitrary bytes to the device reply reader, split into chunks whose sizes are
// taken from the input itself, so that the fuzzer explores both content and chunking.
#include "device/kvnxmlhandler.h"
#include "device/kvnxmlreader.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // First byte: the chunk-size pattern; the rest: the reply.
    const unsigned pattern = data[0];
    const char *reply = reinterpret_cast<const char *>(data + 1);
    const size_t length = size - 1;

    KVNXmlHandler handler;
    KVNXmlReader reader(&handler);
    size_t offset = 0;
    unsigned step = 0;
    while (offset < length) {
        const size_t chunk = 1 + ((pattern >> (step % 8)) * 7 + step) % 64;
        const size_t take = chunk < length - offset ? chunk : length - offset;
        // A copy, so that a read past the chunk is seen by AddressSanitizer.
        const QByteArray bytes(reply + offset, qsizetype(take));
        reader.addChunk(bytes);
        offset += take;
        ++step;
    }
    reader.finish();

    // Touch what a caller reads afterwards.
    volatile qsizetype sink = handler.strings().size() + handler.parameters().size() +
                              handler.printers().size() + handler.drivers().size() +
                              handler.errorString().size() + handler.response().size();
    (void)sink;
    handler.clear();
    reader.reset();
    return 0;
}
