#pragma once

#include "actions/deviceaction.h"
#include "actions/softwareimage.h"

// Installs an image on each device in turn in the current protocol: the image is posted to
// "/binary/bin/upload" as the file part "binfile", streamed from its file, after a session
// login where the device's software needs one. A connection refused, reset or timed out
// before the device had the whole body is tried again (twice by default, a few seconds
// apart).
//
// Each device gets the image as it was validated: its header bytes and the size they
// announce. An image whose file has changed since is refused before it is sent (the
// device fails with that reason), and one cut short or rewritten while it is sent never
// reaches the device whole.
//
// Once the whole body has gone out, the device writes the image before it answers, which
// may take minutes; stopping then does not stop the device (imageHolder()).
class InstallAction : public DeviceAction
{
    Q_OBJECT
public:
    static constexpr int defaultRetries = 2;
    static constexpr int defaultRetryDelayMs = 3000;

    explicit InstallAction(QObject *parent = nullptr);

    // The validated image that every device gets.
    void setImage(const SoftwareImage &image) { m_image = image; }
    // The version the image replaces on the device, for its history row; without it the
    // row names the software version the action was given (setVersion()).
    void setInstalledVersion(const QString &device, const QString &version);

    // The device in hand once it has received the whole body and not answered yet: it is
    // writing the image, and goes on with it whatever this side does. Empty otherwise.
    QString imageHolder() const;

    // The details of an installation's history row: the image's file name and kind, the
    // version it replaces and the one it brings.
    static QJsonObject historyDetails(const SoftwareImage &image, const QString &from);

    // The result text for the user once every device has its result.
    QString resultText() const { return resultText(total(), current(), errors()); }
    // The same for any installation: total devices, devices handled, errors among them.
    static QString resultText(int total, int handled, int errors);

signals:
    // The device in hand has the whole body and writes the image now.
    void writingImage(const QString &device);

protected:
    bool sendRequest(const QString &device) override;
    const char *logName() const override { return "UpdateDialog"; }
    QString kindHistoryAction() const override { return QLatin1String(HistoryEntry::install); }
    QJsonObject historyDetails(const QString &device) const override;

private:
    void transmitted(int done, int total);

    SoftwareImage m_image;
    QHash<QString, QString> m_installed;
    bool m_bodyDelivered = false; // the device in hand has all of the body
};
