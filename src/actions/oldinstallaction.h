#pragma once

#include "actions/deviceaction.h"

// Installs an image on devices that predate the manager's protocol: each device gets the
// image file posted to "/admin/sw_upload.php" and then, once that succeeded, the form
// "/cgi-bin/apply.cgi" with "in=" and the image's file name, which makes it install what it
// received. Both answers are HTML pages; a failure page ends the device with code 105
// and the page's message. Only the upload is tried again after a transport failure: an
// apply that may have reached the device is never repeated.
class OldInstallAction : public DeviceAction
{
    Q_OBJECT
public:
    enum Phase { Upload = 0, Apply = 1 };

    explicit OldInstallAction(QObject *parent = nullptr);

    void setImage(const QString &path);
    QString imagePath() const { return m_imagePath; }
    // The file name without its directory, as the device knows the upload.
    QString imageName() const { return m_imageName; }

    QString resultText() const;

protected:
    bool sendRequest(const QString &device) override;
    int requestsPerDevice() const override { return 2; }
    bool mayRetry(const QString &device) const override;
    const char *logName() const override { return "UpdateOldDialog"; }
    QString kindHistoryAction() const override { return QLatin1String(HistoryEntry::install); }
    QJsonObject historyDetails(const QString &device) const override;

private:
    QString m_imagePath;
    QString m_imageName;
};
