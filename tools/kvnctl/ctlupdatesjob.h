#pragma once

#include "ctljob.h"

#include "update/deviceversionlist.h"

#include <memory>

class DeviceSummaryRequest;

// Which offered version one device could be updated to: its summary's software version
// against the server's list, by the update wizard's rule.
class CtlUpdatesJob : public CtlJob
{
    Q_OBJECT
public:
    CtlUpdatesJob(const QString &host, const DeviceVersionList &list, QObject *parent = nullptr);
    ~CtlUpdatesJob() override;

    void start() override;

private:
    void summaryDone(bool ok);

    DeviceVersionList m_list;
    std::unique_ptr<DeviceSummaryRequest> m_summary;
};
