#pragma once

#include "ctljob.h"

#include "actions/deviceaction.h"

#include <QJsonObject>
#include <QStringList>

#include <memory>

class DeviceSummaryRequest;
class KVNRequest;
class QueueExport;
class QueueImport;
class QueueImageFile;

// Copies queues and drivers of one device into the open local database: the keys given,
// or, without keys, every queue and driver the device's details list. What was asked for
// and did not arrive is named in the result, as the duplication dialog names it.
class CtlQueuesCopyJob : public CtlJob
{
    Q_OBJECT
public:
    CtlQueuesCopyJob(const QString &host, const QStringList &keys, QObject *parent = nullptr);
    ~CtlQueuesCopyJob() override;

    void start() override;

private:
    void detailsDone(bool error);
    void startImport();
    void importFinished();

    QStringList m_keys;
    std::unique_ptr<KVNRequest> m_details;
    std::unique_ptr<QueueImport> m_import;
};

// Sends the prepared install image of queues and drivers to one device, after a session
// login where the device's version needs one (read from its summary first).
class CtlQueuesInstallJob : public CtlJob
{
    Q_OBJECT
public:
    CtlQueuesInstallJob(const QString &host, const QueueImageFile &image,
                        const QJsonObject &fields, QObject *parent = nullptr);
    ~CtlQueuesInstallJob() override;

    void start() override;

private:
    void summaryDone(bool ok);
    void deviceDone(const QString &device, DeviceAction::Outcome outcome);

    QJsonObject m_fields;
    std::unique_ptr<DeviceSummaryRequest> m_summary;
    std::unique_ptr<QueueExport> m_export;
    bool m_loginRefused = false;
};
