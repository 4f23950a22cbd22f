/*
 * Installs one image on each device with two requests, where step() tells sendRequest() which one
 * is due. The upload sends the file from its full path, while the apply names it by its file name
 * alone. setImage() has to come before the run, because both requests and the history entry read
 * what it stores. Retry limits and the wording of the result come from InstallAction.
 */
#include "actions/oldinstallaction.h"

#include "actions/installaction.h"
#include "base/debuglog.h"
#include "device/deviceoperations.h"
#include "device/kvnrequest.h"

#include <QFileInfo>

OldInstallAction::OldInstallAction(QObject *parent) : DeviceAction(parent)
{
    request()->setOldHtmlMode(true);
    // Both the upload and the apply are answered once the device has written the image.
    request()->setAwaitsWork(true);
    setRetries(InstallAction::defaultRetries, InstallAction::defaultRetryDelayMs);
}

void OldInstallAction::setImage(const QString &path)
{
    m_imagePath = path;
    m_imageName = QFileInfo(path).fileName();
}

bool OldInstallAction::sendRequest(const QString &device)
{
    debugLog(0, "<13>uploaded %d / %d\n", current(), total());
    if (step() == Upload)
        return request()->doFileRequest(device, DeviceOperations::uri(DeviceOperations::oldUpload),
                                        m_imagePath, QStringLiteral("binfile"));
    return request()->doRequest(device, DeviceOperations::uri(DeviceOperations::oldApply),
                                DeviceOperations::formField(QStringLiteral("in"), m_imageName));
}

bool OldInstallAction::mayRetry(const QString &device) const
{
    // The step is tested first, so for an apply the base class is not even asked.
    return step() == Upload && DeviceAction::mayRetry(device);
}

QString OldInstallAction::resultText() const
{
    return InstallAction::resultText(total(), current(), errors());
}

QJsonObject OldInstallAction::historyDetails(const QString &device) const
{
    return {{QStringLiteral("image"), m_imageName},
            {QStringLiteral("from"), version(device)},
            {QStringLiteral("protocol"), QStringLiteral("old")}};
}
