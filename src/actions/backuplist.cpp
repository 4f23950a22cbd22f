/*
 * Turns the raw strings of a device's backup list into named, dated images in a single pass:
 * parse() picks out the marker of a running process first and hands every other entry to
 * imageOf().
 */
#include "actions/backuplist.h"

namespace {

const QChar separator = QLatin1Char('-');
// backup-YYYY-MM-DD-HH-MM-N: the parts of the hour and the minute, left out of the name.
constexpr int hourPart = 4;
constexpr int minutePart = 5;

int decimal(const QString &part)
{
    bool ok = false;
    const int number = part.toInt(&ok, 10);
    return ok ? number : -1;
}

} // namespace

bool BackupList::imageOf(const QString &entry, BackupImage *image)
{
    QStringList parts = entry.split(separator);
    // An image has at least seven parts; on a false return the caller's image is untouched.
    if (parts.size() <= 6 || parts.first() != QLatin1String("backup"))
        return false;
    image->entry = entry;
    image->date = QDate(decimal(parts.at(1)), decimal(parts.at(2)), decimal(parts.at(3)));
    // The minute goes first, since removing the hour at index 4 would shift it from 5 to 4. So
    // backup-2015-04-08-13-45-1 becomes backup-2015-04-08-1.bin.
    parts.removeAt(minutePart);
    parts.removeAt(hourPart);
    image->name = parts.join(separator) + QLatin1String(".bin");
    return true;
}

BackupList BackupList::parse(const QStringList &entries)
{
    BackupList list;
    list.entries = entries;
    for (const QString &entry : entries) {
        const QStringList parts = entry.split(separator);
        if (parts.size() == 2 && parts.at(1) == QLatin1String("active")) {
            list.active = true;
            continue;
        }
        BackupImage image;
        if (imageOf(entry, &image))
            list.images << image;
    }
    return list;
}
