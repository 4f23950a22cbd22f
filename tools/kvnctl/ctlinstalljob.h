#pragma once

#include "ctljob.h"

#include "actions/deviceaction.h"
#include "actions/installsettings.h"
#include "actions/softwareimage.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QTimer>

#include <memory>

class CtlSummaryRequest;
class InstallationCheck;

// What the run asks of every device.
struct CtlInstallOptions
{
    SoftwareImage image;
    InstallSettings settings; // the manager's retries and reply time-out
    bool dryRun = false;
    bool force = false;  // also devices that already run the image's version
    int checkTimeMs = 0; // how long the final version check may wait; 0: no check
    int pollIntervalMs = 3000;
};

// Installs an image on one device as the installation dialogs decide it: the device's
// summary tells whether it speaks the current protocol (then the image must suit its
// software or firmware major, and a device that already runs the version is left alone
// unless forced) or the old one (then only software and module images are taken). Only a
// summary answered 404 is the sign of the old protocol; any other failure of the summary
// fails the device with its own error, and it is sent nothing. The current protocol posts
// the image as it was read when the run began (one that changed since fails the device),
// the old one the image and its apply; transport failures are
// retried as the installation work does. Afterwards the device is read again every few
// seconds until it reports the image's version or the check time is up: only then does it
// count as installed. That check runs beside the next devices' uploads (sendingDone()).
class CtlInstallJob : public CtlJob
{
    Q_OBJECT
public:
    CtlInstallJob(const QString &host, const CtlInstallOptions &options, QObject *parent = nullptr);
    ~CtlInstallJob() override;

    void start() override;
    QJsonObject fieldsSoFar() const override { return m_fields; }

private:
    void summaryDone(bool ok);
    void decide();
    void startAction(DeviceAction *action);
    void actionDone(const QString &device, DeviceAction::Outcome outcome);
    void startCheck();
    void poll();
    void pollDone(bool ok);
    void checked(const QString &host, bool ok, const QString &text);
    // Ends the job with its outcome; error only when not ok.
    void conclude(const QString &outcome, bool ok, const QString &error = QString());
    // The version key the image changes: "fwversion" for firmware, else "swversion".
    QString versionKey() const;
    // The device's row in the history, once: the job's own outcome (an installation counts
    // only once the device reports the new version), timed from the job's start.
    void record(const char *outcome, const QString &error = QString());

    CtlInstallOptions m_options;
    std::unique_ptr<CtlSummaryRequest> m_summary;
    std::unique_ptr<DeviceAction> m_action;
    std::unique_ptr<InstallationCheck> m_check;
    QTimer m_pollTimer;
    QJsonObject m_fields;
    bool m_old = false;
    bool m_loginRefused = false;
    QElapsedTimer m_started;
    bool m_recorded = false;
};
