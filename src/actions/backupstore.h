#pragma once

#include <QDate>
#include <QString>

class KVNRequest;

// The local store of automatically downloaded backup images: one directory per device,
// named by its host in upper case, inside the backup directory.
namespace BackupStore {

// backupDirectory + separator + upper-cased host (native separators).
QString deviceDirectory(const QString &backupDirectory, const QString &host);

// The image name with everything up to the last "/" or "\" removed; empty when that
// leaves nothing usable ("", "." or ".."), so that a device cannot name a file outside
// the device directory.
QString plainFileName(const QString &imageName);

// The date of a local image named like backup-2015-04-08-1.bin, or a null date.
QDate imageDate(const QString &fileName);

// The newest dated image of the host's directory; null when there is none.
QDate newestLocalBackup(const QString &host, const QString &backupDirectory);

// Whether a failed download of an image failed because the device no longer has it (404).
bool imageGone(const KVNRequest *request);
// Why the download of the image failed, for the user.
QString downloadErrorText(const KVNRequest *request, const QString &imageName);

} // namespace BackupStore
