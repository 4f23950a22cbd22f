#pragma once

#include "ctljob.h"

class CtlSummaryRequest;

// One device's summary for kvnctl status.
class CtlStatusJob : public CtlJob
{
    Q_OBJECT
public:
    explicit CtlStatusJob(const QString &host, QObject *parent = nullptr);

    void start() override;

private:
    CtlSummaryRequest *m_summary;
};
