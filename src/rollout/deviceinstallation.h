#pragma once

#include "actions/deviceaction.h"
#include "actions/installsettings.h"
#include "actions/softwareimage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class DeviceSummaryRequest;
class InstallationCheck;
class KVNRequest;

// What an installation asks of every device.
struct DeviceInstallationOptions
{
    SoftwareImage image;
    InstallSettings settings; // the manager's retries and reply time-out
    bool dryRun = false;
    bool force = false;  // also devices that already run the image's version
    int checkTimeMs = 0; // how long the final version check may wait; 0: no check
    int pollIntervalMs = 3000;
    // Only a device whose version can be checked afterwards is sent the image (a staged
    // installation counts a device installed only once it reports the version): one of the
    // old protocol is left out as unsuitable.
    bool requireVersionCheck = false;
};

// Installs an image on one device as the installation dialogs decide it: the device's
// summary tells whether it speaks the current protocol (then the image must suit its
// software or firmware major, and a device that already runs the version is left alone
// unless forced) or the old one (then only software and module images are taken). Only a
// summary answered 404 is the sign of the old protocol; any other failure of the summary
// fails the device with its own error, and it is sent nothing. The current protocol posts
// the image as it was read when the work began (one that changed since fails the device),
// the old one the image and its apply; transport failures are retried as the installation
// work does. Afterwards the device is read again every few seconds until it reports the
// image's version or the check time is up: only then does it count as installed.
//
// It leaves one row in the device's history with that outcome (a dry run none); one cut off
// while the image was on its way is noted as cancelled.
//
// kvnctl install and the staged installations both run it. The send gate is asked at the
// last moment before the device gets the first byte of the image, so a caller that keeps a
// record writes it there, ahead of the transfer; a gate that says no fails the device, and
// it is sent nothing.
class DeviceInstallation : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        Running,
        Installed,        // reported the image's version (or was sent it, unchecked)
        AlreadyInstalled, // ran the version before anything was sent
        WouldInstall,     // a dry run found it suitable
        Unsuitable,
        NotAnswering, // the summary got no answer
        Failed,       // the summary, the image's file or the transfer failed
        NotConfirmed, // took the image, but never reported its version in time
    };
    Q_ENUM(Outcome)

    DeviceInstallation(const QString &host, const DeviceInstallationOptions &options,
                       QObject *parent = nullptr);
    ~DeviceInstallation() override;

    // Returns an empty text to let the image go, else the reason it must not.
    using SendGate = std::function<QString()>;

    QString host() const { return m_host; }
    void setSendGate(SendGate gate) { m_sendGate = std::move(gate); }
    // The device's history row names the staged installation this is a step of.
    void setHistoryRollout(qint64 rollout) { m_historyRollout = rollout; }
    // Reads the device, decides, sends and checks.
    void start();
    // Only the final version check, for a device that took the image before (a resumed
    // staged installation): nothing is sent.
    void startCheckOnly();

    Outcome outcome() const { return m_outcome; }
    bool succeeded() const;
    // Set once the summary was read.
    QString address() const { return m_address; }
    bool oldProtocol() const { return m_old; }
    QString fromVersion() const { return m_fromVersion; }
    // Whether the final check ran (false for the old protocol, dry runs, no check time).
    bool checked() const { return m_checked; }
    // The engine's error code (1 for local failures) and the reason, for failures.
    int errorCode() const { return m_errorCode; }
    QString errorText() const { return m_errorText; }
    // The action that sent the image, while it lives; its outcome when it failed.
    const KVNRequest *actionRequest() const;
    DeviceAction::Outcome actionOutcome() const { return m_actionOutcome; }
    bool loginRefused() const { return m_loginRefused; }

    // The version key the image changes: "fwversion" for firmware, else "swversion".
    QString versionKey() const;

signals:
    void progress(qint64 done, qint64 total);
    // The image's last bytes are about to leave: from here on the device may take it whole,
    // even if this process dies. Emitted before they leave, so a record written in the slot
    // is never behind the device.
    void imageEnding();
    // The device took the whole image; only the version check is left. At most once.
    void sendingDone();
    // Exactly once, from the event loop.
    void finished();

private:
    void summaryDone(bool ok);
    void decide();
    void startAction(std::unique_ptr<DeviceAction> action);
    void actionDone(const QString &device, DeviceAction::Outcome outcome);
    void startCheck();
    void poll();
    void pollDone(bool ok);
    void checkDone(const QString &host, bool ok, const QString &text);
    void conclude(Outcome outcome, int code = 0, const QString &error = QString());
    void record(const char *outcome, const QString &error);

    QString m_host;
    DeviceInstallationOptions m_options;
    SendGate m_sendGate;
    std::unique_ptr<DeviceSummaryRequest> m_summary;
    std::unique_ptr<DeviceAction> m_action;
    std::unique_ptr<InstallationCheck> m_check;
    QTimer m_pollTimer;
    QElapsedTimer m_started;
    qint64 m_historyRollout = 0;
    Outcome m_outcome = Outcome::Running;
    DeviceAction::Outcome m_actionOutcome = DeviceAction::Succeeded;
    QString m_address;
    QString m_fromVersion;
    QString m_errorText;
    int m_errorCode = 0;
    bool m_old = false;
    bool m_checked = false;
    bool m_loginRefused = false;
};
