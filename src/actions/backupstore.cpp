/*
 * Maps hosts and image names to local paths and reads dates back out of the file names. No state
 * is kept here: newestLocalBackup() looks through the directory that deviceDirectory() names and
 * asks imageDate() about each file found.
 */
#include "actions/backupstore.h"

#include "device/kvnrequest.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

namespace BackupStore {

QString deviceDirectory(const QString &backupDirectory, const QString &host)
{
    return QDir::toNativeSeparators(backupDirectory + QLatin1Char('/') + host.toUpper());
}

QString plainFileName(const QString &imageName)
{
    // Without a separator both searches give -1, so mid(0) keeps the whole name; a/b\c.bin gives
    // c.bin.
    const qsizetype cut =
        qMax(imageName.lastIndexOf(QLatin1Char('/')), imageName.lastIndexOf(QLatin1Char('\\')));
    const QString name = imageName.mid(cut + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    return name;
}

QDate imageDate(const QString &fileName)
{
    if (!QDir::match(QStringLiteral("backup*.bin"), fileName))
        return QDate();
    // backup-2015-04-08-1.bin splits into five parts and is read as 20150408;
    // backup-2015-04-08.bin has only four and gives a null date.
    const QStringList parts = fileName.split(QLatin1Char('-'));
    if (parts.size() <= 4 || parts.at(0) != QLatin1String("backup"))
        return QDate();
    return QDate::fromString(parts.at(1) + parts.at(2) + parts.at(3), QStringLiteral("yyyyMMdd"));
}

QDate newestLocalBackup(const QString &host, const QString &backupDirectory)
{
    if (backupDirectory.isEmpty())
        return QDate();
    const QDir directory(deviceDirectory(backupDirectory, host));
    if (!directory.exists())
        return QDate();
    QDate newest;
    const QStringList images =
        directory.entryList({QStringLiteral("backup*.bin")}, QDir::Files | QDir::NoDotAndDotDot);
    for (const QString &image : images) {
        // Files whose names hold no valid date are passed over; the first valid date is taken as
        // it is, later ones only when newer.
        const QDate date = imageDate(image);
        if (date.isValid() && (!newest.isValid() || date > newest))
            newest = date;
    }
    return newest;
}

bool imageGone(const KVNRequest *request)
{
    return request->errorCode() == KVNRequest::BadStatus && request->httpStatus() == 404;
}

QString downloadErrorText(const KVNRequest *request, const QString &imageName)
{
    if (imageGone(request))
        return QCoreApplication::translate("BackupStore",
                                           "the device no longer has the backup image %1")
            .arg(imageName);
    return request->errorText();
}

} // namespace BackupStore
