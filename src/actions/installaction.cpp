/*
 * Posts one validated image to each device as a file part and tracks when its body has gone out
 * whole. sendRequest() clears the delivered flag, the request's progress reports reach
 * transmitted(), which sets it, and the device's result clears it again. Between those two points
 * imageHolder() names the device in hand.
 */
#include "actions/installaction.h"

#include "base/debuglog.h"
#include "device/deviceoperations.h"
#include "device/kvnrequest.h"

#include <QFileInfo>

InstallAction::InstallAction(QObject *parent) : DeviceAction(parent)
{
    setRetries(defaultRetries, defaultRetryDelayMs);
    connect(request(), &KVNRequest::transmitted, this, &InstallAction::transmitted);
    // Connected in the constructor, ahead of an owner's own slots, so by the time those run
    // imageHolder() is already empty for the finished device.
    connect(this, &DeviceAction::deviceDone, this, [this] { m_bodyDelivered = false; });
}

QString InstallAction::imageHolder() const
{
    return isRunning() && m_bodyDelivered ? devices().value(current()) : QString();
}

void InstallAction::transmitted(int done, int total)
{
    // Progress of 400 of 1000 returns here and 1000 of 1000 goes on; a repeated final report stops
    // at the flag, so writingImage() goes out once per send.
    if (m_bodyDelivered || total <= 0 || done < total)
        return;
    // Set before the signal, so that a slot calling imageHolder() gets this device.
    m_bodyDelivered = true;
    emit writingImage(devices().value(current()));
}

bool InstallAction::sendRequest(const QString &device)
{
    m_bodyDelivered = false;
    debugLog(0, "<13>uploaded %d / %d\n", current(), total());
    const MultipartFileBody::Checked validated{
        SoftwareImage::HeaderSize + qint64(m_image.payloadSize()), m_image.headerBytes()};
    return request()->doUploadRequest(device, DeviceOperations::uri(DeviceOperations::upload),
                                      m_image.path(), MultipartFraming::FilePart,
                                      QStringLiteral("binfile"), validated);
}

void InstallAction::setInstalledVersion(const QString &device, const QString &version)
{
    m_installed.insert(device, version);
}

QJsonObject InstallAction::historyDetails(const QString &device) const
{
    return historyDetails(m_image, m_installed.value(device, version(device)));
}

QJsonObject InstallAction::historyDetails(const SoftwareImage &image, const QString &from)
{
    const QString to = image.deviceVersion();
    return {{QStringLiteral("image"), QFileInfo(image.path()).fileName()},
            {QStringLiteral("kind"), image.kindName()},
            {QStringLiteral("from"), from},
            {QStringLiteral("to"), to.isEmpty() ? image.versionText() : to}};
}

QString InstallAction::resultText(int total, int handled, int errors)
{
    // Tested first, so 3 errors of 3 handled count as failure, and so does a run that handled no
    // device.
    if (errors == handled)
        return tr("Failed to update the selected devices");
    if (errors > 0)
        return tr("Updated %1 devices with %2 errors").arg(total).arg(errors);
    return tr("The software image has been transmitted to all selected devices.");
}
