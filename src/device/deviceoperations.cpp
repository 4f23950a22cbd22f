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

} // namespace DeviceOperations
