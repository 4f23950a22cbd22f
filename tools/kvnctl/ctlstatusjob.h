#pragma once

#include "ctljob.h"

class DeviceSummaryRequest;

// One device's summary for kvnctl status.
class CtlStatusJob : public CtlJob
{
    Q_OBJECT
public:
    explicit CtlStatusJob(const QString &host, QObject *parent = nullptr);

    void start() override;
    // Cut off, the device counts as not answering.
    QJsonObject fieldsSoFar() const override;

private:
    DeviceSummaryRequest *m_summary;
};
