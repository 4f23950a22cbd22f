#pragma once

#include "actions/deviceaction.h"

// Sends one reboot request to each device in turn, after a session login where the
// device's software needs one. Only the request's own result counts: whether a device
// really restarts is not followed up.
class RebootAction : public DeviceAction
{
    Q_OBJECT
public:
    using DeviceAction::DeviceAction;

    // The result text for the user once every device has its result.
    QString resultText() const;

protected:
    bool sendRequest(const QString &device) override;
    const char *logName() const override { return "RebootDialog"; }
    QString kindHistoryAction() const override { return QLatin1String(HistoryEntry::reboot); }
};
