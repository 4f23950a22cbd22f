#pragma once

#include "actions/deviceaction.h"
#include "ctljob.h"

class DeviceSummaryRequest;
class RebootAction;

// Reboots one device: its summary first (for the software version, which decides about
// the session login), then the engine's reboot action for this one device.
class CtlRebootJob : public CtlJob
{
    Q_OBJECT
public:
    explicit CtlRebootJob(const QString &host, QObject *parent = nullptr);

    void start() override;

private:
    void summaryDone(bool ok);
    void rebootDone(DeviceAction::Outcome outcome);

    DeviceSummaryRequest *m_summary;
    RebootAction *m_action;
    bool m_loginRefused = false; // the last login failed on the password
};
