/*
 * Reads the fixed-size header of an image file, checks it against the file and derives the image's
 * kind and version texts from it. load() examines the file and hands the header to fromHeader(),
 * which decodes it and decides whether the image is valid. Rejections pass through fail(), which
 * keeps the reason and returns false. The validity flag is cleared first and set last, so after a
 * failed load the kind and version methods give empty texts.
 */
#include "actions/softwareimage.h"

#include "base/debuglog.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace {

constexpr quint32 MinorDigitMask = 0xF; // sw, fw and pat count only the low four bits

// The text before the first "." read as a decimal number; false when it is none.
bool firstNumber(const QString &version, quint32 *number)
{
    // The whole section must be a number: "3.0.1" gives 3, while an empty text or "3-0.1", whose
    // first section is "3-0", gives false and sets the number to 0.
    bool ok = false;
    *number = version.section(QLatin1Char('.'), 0, 0).toUInt(&ok, 10);
    return ok;
}

} // namespace

bool SoftwareImage::load(const QString &path)
{
    // Cleared before the first check, so a failed load cannot leave the previous image looking
    // valid.
    m_valid = false;
    m_path = path;
    m_error.clear();

    const QFileInfo info(path);
    if (!info.exists()) {
        debugLog(1, "<10>Image: file <%s> does not exist.\n", qUtf8Printable(path));
        return fail(tr("the file does not exist"));
    }
    if (!info.isReadable()) {
        debugLog(1, "<10>Image: file <%s> is not readable exist.\n", qUtf8Printable(path));
        return fail(tr("the file cannot be read"));
    }
    const qint64 fileSize = info.size();
    if (fileSize < HeaderSize) {
        debugLog(1, "<10>Image: file <%s> is too small.\n", qUtf8Printable(path));
        return fail(tr("it is too short (%1 bytes; an image has at least %2)")
                        .arg(fileSize)
                        .arg(HeaderSize));
    }

    QByteArray header(HeaderSize, '\0');
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Called for its log entry, with -1 as no byte was read; the reason it sets is replaced by
        // the more exact one in the next line.
        readError(-1);
        return fail(tr("the file cannot be read: %1").arg(file.errorString()));
    }
    const qint64 count = file.read(header.data(), HeaderSize);
    file.close();
    // read() returns -1 on an error, or fewer bytes when the file has shrunk since its size was
    // taken.
    if (count != HeaderSize)
        return readError(count);
    return fromHeader(header, fileSize);
}

bool SoftwareImage::fromHeader(const QByteArray &header, qint64 fileSize)
{
    m_valid = false;
    m_error.clear();
    // Kept in raw form for the comparison in isUnchanged().
    m_headerBytes = header.left(HeaderSize);
    if (header.size() < HeaderSize)
        return readError(header.size());

    // Decoded byte by byte: the buffer need not be aligned for a word.
    const char *bytes = header.constData();
    // Word i starts at byte 4 * i, so word 2 takes bytes 8 to 11. The highest byte comes first: 00
    // 00 01 02 gives 258 on any host.
    for (int i = 0; i < WordCount; ++i)
        m_header[i] = qFromBigEndian<quint32>(bytes + 4 * i);

    const QByteArray name = m_path.toUtf8();
    if (word(MagicWord) != Magic) {
        debugLog(1, "<10>Image: file <%s> has wrong magic (0x%x != 0x%x).\n", name.constData(),
                 word(MagicWord), Magic);
        return fail(tr("it does not begin with the header of a KVN image"));
    }
    // 64 bits on both sides: a payload near 4 GiB plus the header, or a file past 4 GiB,
    // must neither wrap nor be cut short.
    const qint64 expectedSize = qint64(word(PayloadWord)) + HeaderSize;
    // The sizes must match exactly, so both a truncated file and one with extra bytes at the end
    // are rejected. A payload word of 1000 calls for a file of HeaderSize + 1000 bytes.
    if (expectedSize != fileSize) {
        debugLog(1, "<10>Image: file <%s> wrong size info (%lld != %lld).\n", name.constData(),
                 static_cast<long long>(expectedSize), static_cast<long long>(fileSize));
        return fail(
            tr("its header announces %1 bytes, the file has %2").arg(expectedSize).arg(fileSize));
    }
    // A kind added here also needs its case in typeText() and versionText(), which otherwise
    // return an empty text for it, and kindName() would call it "other".
    switch (word(TypeWord)) {
    case Software:
    case Firmware:
    case Patch:
    case Module:
    case Backup:
    case ThirdParty:
    case Bootstrap:
        break;
    default:
        debugLog(1, "<10>Image: file <%s> invalid type (0x%x).\n", name.constData(),
                 word(TypeWord));
        return fail(tr("its header names no known kind of image"));
    }
    m_valid = true;
    return true;
}

bool SoftwareImage::isUnchanged() const
{
    SoftwareImage now;
    // Loads the file again into a second object, so this one keeps its state. An invalid image
    // gives false without reading the file, and a file that has since gone or no longer passes the
    // checks gives false too. The comparison covers the header, not the payload.
    return m_valid && now.load(m_path) && now.m_headerBytes == m_headerBytes;
}

bool SoftwareImage::readError(qint64 count)
{
    debugLog(1, "<10>Image: file <%s> read error (%d).\n", qUtf8Printable(m_path), int(count));
    return fail(tr("its header cannot be read"));
}

bool SoftwareImage::fail(const QString &reason)
{
    m_error = reason;
    return false;
}

QString SoftwareImage::kindName() const
{
    if (!m_valid)
        return QString();
    // These names are fixed and not translated, unlike those of typeText(). Third-party and
    // bootstrap images both come out as "other".
    switch (word(TypeWord)) {
    case Software:
        return QStringLiteral("software");
    case Firmware:
        return QStringLiteral("firmware");
    case Patch:
        return QStringLiteral("patch");
    case Module:
        return QStringLiteral("module");
    case Backup:
        return QStringLiteral("backup");
    default:
        return QStringLiteral("other");
    }
}

QString SoftwareImage::typeText() const
{
    if (!m_valid)
        return QString();
    switch (word(TypeWord)) {
    case Software:
        return tr("Software image");
    case Firmware:
        return tr("Firmware image");
    case Patch:
        return tr("Patch");
    case Module:
        return tr("Module image");
    case Backup:
        return tr("Backup image");
    case ThirdParty:
        return tr("3rd party image");
    case Bootstrap:
        return tr("Bootstrap image");
    }
    // Not reached with a valid image, since fromHeader() accepts only the kinds listed above.
    return QString();
}

QString SoftwareImage::versionText() const
{
    if (!m_valid)
        return QString();
    const QString major = QString::number(word(MajorWord));
    const quint32 minor = word(MinorWord);
    switch (word(TypeWord)) {
    case Software:
    case Firmware:
    case Patch:
        // Major 3, minor 0x12 and patch 5 give "3-2.5", because only the low four bits of the
        // minor word count.
        return QStringLiteral("%1-%2.%3")
            .arg(major, QString::number(minor & MinorDigitMask), QString::number(word(PatchWord)));
    case Module:
    case Backup:
    case ThirdParty:
        // Here the minor word is used whole: major 3 and minor 0x12 give "3-18.X", where the X is
        // literal text.
        return QStringLiteral("%1-%2.X").arg(major, QString::number(minor));
    case Bootstrap:
        return QStringLiteral("%1.%2").arg(major, QString::number(minor));
    }
    return QString();
}

QString SoftwareImage::deviceVersion() const
{
    if (!m_valid || (word(TypeWord) != Software && word(TypeWord) != Firmware))
        return QString();
    // Joined with dots, unlike versionText(): the image shown there as "3-2.5" is "3.2.5" here.
    // Other kinds of image give an empty text.
    return QStringLiteral("%1.%2.%3")
        .arg(word(MajorWord))
        .arg(word(MinorWord) & MinorDigitMask)
        .arg(word(PatchWord));
}

bool SoftwareImage::isSoftwareOrModule() const
{
    return m_valid && (word(TypeWord) == Software || word(TypeWord) == Module);
}

bool SoftwareImage::suits(quint32 major, const QString &swversion, const QString &fwversion)
{
    quint32 number = 0;
    // One matching version is enough: major 3 suits a device with "3.1.0" and "2.9.0". The result
    // of firstNumber() must be tested as well, since an unreadable version leaves 0 in number and
    // would otherwise match major 0.
    return (firstNumber(swversion, &number) && number == major) ||
           (firstNumber(fwversion, &number) && number == major);
}
