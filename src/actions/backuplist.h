#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// One backup image as a device's list names it.
struct BackupImage
{
    QString name;  // the download name: the entry without hour and minute, plus ".bin"
    QDate date;    // the day it was made; null when the entry's numbers make no date
    QString entry; // the list entry it was read from
};

// A device's list of backup images ("/binary/backups"), read entry by entry. An entry
// backup-YYYY-MM-DD-HH-MM-N is an image, named backup-YYYY-MM-DD-N.bin and dated
// YYYY-MM-DD; an entry of two parts whose second is "active" (backup-active) says that
// a backup process runs; every other entry is kept in the list but names no image.
class BackupList
{
public:
    static BackupList parse(const QStringList &entries);
    // The image an entry names; false when it names none.
    static bool imageOf(const QString &entry, BackupImage *image);

    QStringList entries;       // every entry, in the device's order
    QList<BackupImage> images; // the entries that name an image, in the same order
    bool active = false;       // a backup process runs on the device
};
