/*
 * Uploads one prepared image file to a device per request and words the overall result. setImage()
 * has to come before the first sendRequest(), which reads the path it stored.
 */
#include "queues/queueexport.h"

#include "actions/installaction.h"
#include "base/debuglog.h"
#include "device/deviceoperations.h"
#include "device/kvnrequest.h"
#include "queues/queueimagefile.h"

#include <QJsonArray>

QueueExport::QueueExport(QObject *parent) : DeviceAction(parent)
{
    setRetries(InstallAction::defaultRetries, InstallAction::defaultRetryDelayMs);
}

void QueueExport::setImage(const QueueImageFile &image)
{
    // The path is kept, not the file: the image object removes its file when it goes, so it has to
    // outlive the uploads.
    m_imagePath = image.path();
    m_queueNames = image.queueNames();
    m_driverNames = image.driverNames();
}

QJsonObject QueueExport::historyDetails(const QString &) const
{
    return {{QStringLiteral("queues"), QJsonArray::fromStringList(m_queueNames)},
            {QStringLiteral("drivers"), QJsonArray::fromStringList(m_driverNames)}};
}

bool QueueExport::sendRequest(const QString &device)
{
    debugLog(0, "<13>ExportDialog - transmit configuration file %s on %s...\n",
             qPrintable(m_imagePath), qPrintable(device));
    // PreparedBody because the file already holds the multipart head and closing.
    return request()->doUploadRequest(device, DeviceOperations::uri(DeviceOperations::upload),
                                      m_imagePath, MultipartFraming::PreparedBody,
                                      QStringLiteral("export"));
}

QString QueueExport::resultText(int total, int errors, bool failed)
{
    // A total of 0 also counts as failed. With 5 devices, 2 errors give "3 of 5" below, and 5
    // errors give this text.
    if (failed || errors >= total)
        return tr("Failed to transmit the KVN configuration file to the selected device(s)!");
    if (errors > 0)
        return tr("The KVN configuration file has been transmitted to %1 of %2 selected devices.")
            .arg(total - errors)
            .arg(total);
    return tr("The KVN configuration file has been successfully transmitted to all selected "
              "devices.");
}
