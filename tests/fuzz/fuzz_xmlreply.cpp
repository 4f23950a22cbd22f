// Feeds arbitrary bytes to the device reply reader, split into chunks whose sizes are
// taken from the input itself, so that the fuzzer explores both content and chunking.
// Where a reply is cut must not matter: the chunks must give what the whole reply gives
// (success or failure, record, parameters, queues, drivers, strings, the device's error
// text), and so must a reader and handler that have read another reply before. Of a parse
// failure only the failure itself counts: libxml2 looks ahead less far into a reply it gets
// in pieces, so a reply that is both cut off and malformed can fail on either count, and
// after elements that a whole reading never reached (an unknown encoding, for one); what was
// read before a failure is never used.
#include "device/kvn.h"
#include "device/kvnxmlhandler.h"
#include "device/kvnxmlreader.h"

#include <QByteArray>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QStringList sortedPairs(const QHash<QString, QString> &map)
{
    QStringList pairs;
    for (auto it = map.begin(); it != map.end(); ++it)
        pairs << it.key() + QLatin1Char('=') + it.value();
    pairs.sort();
    return pairs;
}

// Everything a caller can read after a reply, as one list.
QStringList outcome(bool ok, const KVNXmlHandler &handler)
{
    // A failed reply is refused as invalid whatever was read before the failure, and how
    // far that got depends on where the chunks ended: a declared encoding that meets a byte
    // it cannot convert stops a whole reading before the elements in front of that byte.
    if (!ok)
        return {QStringLiteral("failed")};
    QStringList lines{QStringLiteral("read"), handler.errorString(),
                      QString::number(handler.errorSeen()), QString::number(handler.progress()),
                      handler.response()};
    lines << QStringLiteral("strings") << handler.strings();
    lines << QStringLiteral("parameters") << sortedPairs(handler.parameters());
    if (const KVN *kvn = handler.record()) {
        lines << QStringLiteral("record") << kvn->name() << sortedPairs(kvn->values());
        for (const Printer *p : kvn->printers())
            lines << QStringList{p->name,        p->info,           p->location,
                                 p->uri,         p->driver,         p->rawPort,
                                 p->thinprintId, p->thinprintClass, p->thinprintDriver,
                                 p->data,        p->secdesc}
                         .join(QLatin1Char('|'));
        for (const Driver *d : kvn->drivers())
            lines << QStringList{d->name, d->version, d->environment,
                                 d->data, d->init,    d->files.join(QLatin1Char(','))}
                         .join(QLatin1Char('|'));
    }
    return lines;
}

QStringList readWhole(KVNXmlReader &reader, KVNXmlHandler &handler, const QByteArray &reply)
{
    bool ok = reader.addChunk(reply);
    ok = reader.finish() && ok;
    return outcome(ok, handler);
}

QStringList readInChunks(KVNXmlReader &reader, KVNXmlHandler &handler, const char *reply,
                         size_t length, unsigned pattern)
{
    bool ok = true;
    size_t offset = 0;
    unsigned step = 0;
    while (offset < length) {
        const size_t chunk = 1 + ((pattern >> (step % 8)) * 7 + step) % 64;
        const size_t take = chunk < length - offset ? chunk : length - offset;
        // A copy, so that a read past the chunk is seen by AddressSanitizer.
        const QByteArray bytes(reply + offset, qsizetype(take));
        ok = reader.addChunk(bytes) && ok;
        offset += take;
        ++step;
    }
    ok = reader.finish() && ok;
    return outcome(ok, handler);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // First byte: the chunk-size pattern; the rest: the reply.
    const unsigned pattern = data[0];
    const char *reply = reinterpret_cast<const char *>(data + 1);
    const size_t length = size - 1;

    KVNXmlHandler wholeHandler;
    KVNXmlReader wholeReader(&wholeHandler);
    const QStringList whole =
        readWhole(wholeReader, wholeHandler, QByteArray(reply, qsizetype(length)));

    KVNXmlHandler chunkHandler;
    KVNXmlReader chunkReader(&chunkHandler);
    if (readInChunks(chunkReader, chunkHandler, reply, length, pattern) != whole)
        std::abort();

    // Reused after clear() and reset(); the response and progress of the last reply stay
    // by design, and the same reply leaves them as the first reading did.
    wholeHandler.clear();
    wholeReader.reset();
    if (readInChunks(wholeReader, wholeHandler, reply, length, pattern) != whole)
        std::abort();
    return 0;
}
