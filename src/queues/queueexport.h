#pragma once

#include "actions/deviceaction.h"

class QueueImageFile;

// Installs queues and drivers on each device in turn: the prepared body (QueueImageFile) is
// posted to "/binary/bin/upload" as the field "export", after a session login where that
// device's own software version needs one. A connection that failed before the device had
// the whole body is tried again, as for software images.
class QueueExport : public DeviceAction
{
    Q_OBJECT
public:
    explicit QueueExport(QObject *parent = nullptr);

    void setImagePath(const QString &path) { m_imagePath = path; }
    QString imagePath() const { return m_imagePath; }
    // The built image every device gets: its file, and the names its rows in the history carry.
    void setImage(const QueueImageFile &image);

    // The result for the user: failed is true when the image could not be built.
    static QString resultText(int total, int errors, bool failed);

protected:
    bool sendRequest(const QString &device) override;
    const char *logName() const override { return "ExportDialog"; }
    QString kindHistoryAction() const override
    {
        return QLatin1String(HistoryEntry::queuesInstall);
    }
    QJsonObject historyDetails(const QString &device) const override;

private:
    QString m_imagePath;
    QStringList m_queueNames;
    QStringList m_driverNames;
};
