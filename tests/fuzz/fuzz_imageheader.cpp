// Feeds arbitrary headers and file sizes to the image header check and holds its verdict
// against the rule read straight from the bytes: an image is accepted exactly when it
// has the magic, one of the seven kinds and a payload size that, with the header, is the
// file size. A refusal writes one debug line, an acceptance none; kind and version texts
// exist exactly for an accepted image, and an image that accepted an earlier header
// judges the next one alike.
//
// Input: the header's bytes, then (from byte 136 on) more bytes that must be ignored.
// The file size is the big-endian number in bytes 128 to 135 when the input has them;
// otherwise it is what the header says, plus one for each byte past the header, so that
// both matching and near-miss sizes come often.
#include "actions/softwareimage.h"
#include "base/debuglog.h"
#include "base/eventlog.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

int g_lines = 0;
QString g_lastLine;

void countLine(int, const QString &text)
{
    ++g_lines;
    g_lastLine = text;
}

quint64 bigEndian(const uint8_t *bytes, int width)
{
    quint64 value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

bool knownKind(const uint8_t *type)
{
    static const char *const kinds[] = {"sw\0", "fw\0", "pat", "mod", "bak", "3rd", "bsp"};
    for (const char *kind : kinds) {
        if (std::memcmp(type, kind, 3) == 0 && type[3] == 0)
            return true;
    }
    return false;
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quietLog = [] {
        setDebugLevel(2);
        setLogWindowMode(true);
        EventLog::setSink(&countLine);
        return true;
    }();
    (void)quietLog;

    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    SoftwareImage image;
    g_lines = 0;
    if (size < size_t(SoftwareImage::HeaderSize)) {
        check(!image.fromHeader(input, SoftwareImage::HeaderSize));
        check(g_lines == 1 && !image.valid() && image.typeText().isNull());
        return 0;
    }

    const quint64 payload = bigEndian(data + 12, 4);
    const qint64 fileSize =
        size >= 136 ? qint64(bigEndian(data + 128, 8)) : qint64(payload + 128 + (size - 128));
    const bool expected = std::memcmp(data, "KVNI", 4) == 0 && knownKind(data + 4) &&
                          qint64(payload + 128) == fileSize;

    const bool accepted = image.fromHeader(input, fileSize);
    check(accepted == expected && image.valid() == accepted);
    check(g_lines == (accepted ? 0 : 1));
    check(image.typeText().isNull() == !accepted && image.versionText().isNull() == !accepted);
    check(!image.isSoftwareOrModule() || accepted);
    check(image.majorVersion() == bigEndian(data + 32, 4));
    if (accepted) {
        check(image.versionText().startsWith(QString::number(image.majorVersion())));
    } else {
        check(g_lastLine.startsWith(QStringLiteral("[types]    Image: file <> ")));
        // A size mismatch is logged with both sizes in full (the log drops the newline).
        const QString sizes = QStringLiteral("(%1 != %2).").arg(payload + 128).arg(fileSize);
        if (g_lastLine.contains(QStringLiteral("wrong size info")))
            check(g_lastLine.endsWith(sizes));
    }

    // Only the first 128 bytes count, and nothing of an earlier header carries over.
    SoftwareImage reused;
    const QByteArray valid =
        QByteArray::fromRawData("KVNIsw\0\0", 8) + QByteArray(SoftwareImage::HeaderSize - 8, '\0');
    check(reused.fromHeader(valid, SoftwareImage::HeaderSize));
    check(reused.fromHeader(input.left(SoftwareImage::HeaderSize), fileSize) == accepted);
    check(reused.versionText() == image.versionText() && reused.typeText() == image.typeText());
    return 0;
}
