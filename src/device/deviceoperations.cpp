/*
 * Builds device URIs and form fields, percent-encoding the variable part, and tells which paths
 * need a password.
 */
#include "device/deviceoperations.h"

#include <QUrl>

namespace DeviceOperations {

QString backupDownloadUri(const QString &imageName)
{
    return uri(backupDownload) + QString::fromLatin1(QUrl::toPercentEncoding(imageName));
}

QString driverFileUri(const QString &fileName)
{
    return uri(driverFile) + QString::fromLatin1(QUrl::toPercentEncoding(fileName));
}

bool isProtected(const QString &uri)
{
    for (const char *path : protectedPaths) {
        // A case-sensitive prefix test: "/binary/bin/reboot" matches "/binary/bin/", while
        // "/binary/info" matches nothing.
        if (uri.startsWith(QLatin1String(path)))
            return true;
    }
    return false;
}

QString formField(const QString &name, const QString &value)
{
    // The name goes in as given; "file" and "a&b" become "file=a%26b".
    return name + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace DeviceOperations
