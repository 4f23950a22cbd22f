/*
 * Turns the server's text lists into images sorted by version and picks the one to offer a device.
 * parse() builds the list, and addDigests() then completes entries whose path it finds there.
 * Order goes by number but lookup by the exact string, so "16.04.1" and "16.4.1" are separate
 * entries although compareVersions() calls them equal.
 */
#include "update/deviceversionlist.h"

#include "base/debuglog.h"
#include "device/deviceversion.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

bool isComment(const QString &line)
{
    return line.isEmpty() || line.startsWith(QLatin1Char('#'));
}

// "16.10.0" gives 16, 10, 0. A part that is not a number counts as 0, and an empty string gives a
// single 0.
QList<qint64> numbersOf(const QString &version)
{
    QList<qint64> numbers;
    for (const QString &part : version.split(QLatin1Char('.')))
        numbers << part.toLongLong();
    return numbers;
}

} // namespace

DeviceVersionList DeviceVersionList::parse(const QByteArray &text)
{
    DeviceVersionList list;
    for (const QByteArray &raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (isComment(line))
            continue;
        // The path is the line's first word; what follows it is not part of it.
        const QString path = line.section(QRegularExpression(QStringLiteral("\\s+")), 0, 0);
        Image image;
        image.path = path;
        image.fileName = path.section(QLatin1Char('/'), -1);
        image.version = versionInFileName(image.fileName);
        if (!isServerPath(path) || image.version.isEmpty()) {
            debugLog(1, "<16>version list: line ignored: %s\n", qPrintable(line));
            continue;
        }
        const int index = list.indexOf(image.version);
        // The version string is the same, so replacing the entry in place keeps the list sorted.
        if (index >= 0) {
            list.m_images[index] = image; // a later line replaces an earlier one
            continue;
        }
        // Finds the first entry that is newer: 16.10.0 goes between 16.9.0 and 17.0.0.
        const auto at = std::upper_bound(list.m_images.begin(), list.m_images.end(), image,
                                         [](const Image &a, const Image &b) {
                                             return compareVersions(a.version, b.version) < 0;
                                         });
        list.m_images.insert(at, image);
    }
    return list;
}

void DeviceVersionList::addDigests(const QByteArray &text)
{
    // The whole line has to match: 64 hex digits, a size and a path without blanks. Fifteen digits
    // at most keep the size within a qint64.
    static const QRegularExpression entry(QRegularExpression::anchoredPattern(
        QStringLiteral("([0-9a-fA-F]{64})\\s+(\\d{1,15})\\s+(\\S+)")));
    for (const QByteArray &raw : text.split('\n')) {
        const QRegularExpressionMatch match = entry.match(QString::fromUtf8(raw).trimmed());
        if (!match.hasMatch())
            continue;
        for (Image &image : m_images) {
            if (image.path == match.captured(3)) {
                // Lower case, because ImageCheck compares it as a string with the output of
                // toHex(), which is lower case.
                image.sha256 = match.captured(1).toLower();
                image.size = match.captured(2).toLongLong();
            }
        }
    }
}

QStringList DeviceVersionList::versions() const
{
    QStringList versions;
    for (const Image &image : m_images)
        versions << image.version;
    return versions;
}

// An unlisted version gives a default Image, with empty strings and size -1.
DeviceVersionList::Image DeviceVersionList::image(const QString &version) const
{
    const int index = indexOf(version);
    return index >= 0 ? m_images.at(index) : Image();
}

// "/a/b/x-16.4.3.bin" becomes "/a/b/readme-16.4.3.html". For an unlisted version the directory
// part is empty.
QString DeviceVersionList::readmePath(const QString &version) const
{
    const QString path = image(version).path;
    return path.left(path.lastIndexOf(QLatin1Char('/'))) + QStringLiteral("/readme-") + version +
           QStringLiteral(".html");
}

QString DeviceVersionList::latestVersionFor(const QString &current) const
{
    // The second, wider pass runs only when the first found nothing. With 16.4.3 and 16.9.0
    // listed, a device at 16.4.1 is offered 16.4.3; with only 16.9.0 listed, it is offered that.
    for (const bool wider : {false, true}) {
        QString taken = current;
        for (const Image &image : m_images) {
            // Compared with the best version so far, not with the current one, so the highest
            // match remains.
            if (isNewerDeviceVersion(taken, image.version, wider))
                taken = image.version;
        }
        if (taken != current)
            return taken;
    }
    return QString();
}

bool DeviceVersionList::isServerPath(const QString &path)
{
    // Each "/" needs a character after it, so "//host/x" and "/a/" fail. Dots are allowed in
    // names, which is why ".." needs a test of its own.
    static const QRegularExpression plain(
        QRegularExpression::anchoredPattern(QStringLiteral("(/[A-Za-z0-9._~+-]+)+")));
    return plain.match(path).hasMatch() && !path.contains(QLatin1String(".."));
}

QString DeviceVersionList::versionInFileName(const QString &fileName)
{
    // The prefix holds no digit or dot at its end and no dot at all, so "116.4.3" is never
    // read as "16.4.3" and "x.16.4.3" not at all.
    static const QRegularExpression name(QRegularExpression::anchoredPattern(
        QStringLiteral("(?:[A-Za-z0-9_~+-]*[A-Za-z_~+-])?(\\d{1,5}\\.\\d{1,5}\\.\\d{1,5})\\.bin")));
    const QRegularExpressionMatch match = name.match(fileName);
    return match.hasMatch() ? match.captured(1) : QString();
}

int DeviceVersionList::compareVersions(const QString &a, const QString &b)
{
    const QList<qint64> left = numbersOf(a);
    const QList<qint64> right = numbersOf(b);
    if (left == right)
        return 0;
    // When one list is the start of the other, the shorter is older: 16.4 comes before 16.4.0.
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end()) ? -1
                                                                                              : 1;
}

int DeviceVersionList::indexOf(const QString &version) const
{
    for (int i = 0; i < m_images.size(); ++i) {
        if (m_images.at(i).version == version)
            return i;
    }
    return -1;
}
