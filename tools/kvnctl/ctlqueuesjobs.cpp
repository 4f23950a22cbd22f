/*
 * Carries out copy and install for one device each, as chains of asynchronous steps that end in
 * succeed() or fail(). A copy without keys first reads the device's details to fill m_keys, then
 * runs the import; with keys it goes straight to the import. An install reads the device's summary
 * for address and version, and only then starts the export with the prepared image.
 */
#include "ctlqueuesjobs.h"

#include "ctlinstallfailure.h"
#include "fleet/devicesummaryrequest.h"

#include "device/deviceoperations.h"
#include "device/kvnrequest.h"
#include "queues/queueexport.h"
#include "queues/queueimagefile.h"
#include "queues/queueimport.h"
#include "queues/selectionkey.h"

#include <QJsonArray>

CtlQueuesCopyJob::CtlQueuesCopyJob(const QString &host, const QStringList &keys, QObject *parent)
    : CtlJob(host, parent), m_keys(keys), m_import(std::make_unique<QueueImport>())
{
    connect(m_import.get(), &QueueImport::finished, this, &CtlQueuesCopyJob::importFinished);
}

// Defined here and not in the header, where the types held by the unique_ptr members are only
// declared and could not be deleted.
CtlQueuesCopyJob::~CtlQueuesCopyJob() = default;

void CtlQueuesCopyJob::start()
{
    if (!m_keys.isEmpty()) {
        startImport();
        return;
    }
    // Everything the device has, as the selection dialog lists it from the details.
    m_details = std::make_unique<KVNRequest>();
    // The handler is registered before the request is made, so its end cannot be missed.
    m_details->whenDone(this, [this](bool failed) { detailsDone(failed); });
    m_details->doRequest(host(), DeviceOperations::uri(DeviceOperations::details));
}

void CtlQueuesCopyJob::detailsDone(bool error)
{
    if (error) {
        fail(m_details->errorCode(), m_details->errorText());
        return;
    }
    for (const Printer *printer : m_details->printers())
        m_keys << printerKey(*printer);
    for (const Driver *driver : m_details->drivers())
        m_keys << driverKey(*driver);
    // A device with nothing to copy is a success with zero counts, in the same four fields that
    // importFinished() reports.
    if (m_keys.isEmpty()) {
        succeed({{QStringLiteral("queues"), 0},
                 {QStringLiteral("drivers"), 0},
                 {QStringLiteral("files"), 0},
                 {QStringLiteral("missing"), QJsonArray()}});
        return;
    }
    startImport();
}

// Both callers make sure that m_keys is not empty.
void CtlQueuesCopyJob::startImport()
{
    m_import->setSource(host(), m_keys);
    m_import->start();
}

// A failed import comes first, then missing items, then success. If two of three keys arrive, the
// job fails with code 1 and names the third, and the fields still tell what was stored.
void CtlQueuesCopyJob::importFinished()
{
    const QJsonObject fields{
        {QStringLiteral("queues"), m_import->storedPrinters()},
        {QStringLiteral("drivers"), m_import->storedDrivers()},
        {QStringLiteral("files"), m_import->storedFiles()},
        {QStringLiteral("missing"), QJsonArray::fromStringList(m_import->missingItems())}};
    // The counts are of what was stored, also when the copy failed on the way.
    if (m_import->failed())
        fail(m_import->request()->errorCode(), m_import->errorText(), fields);
    else if (!m_import->missingItems().isEmpty())
        fail(1, tr("Not copied: %1").arg(m_import->missingItems().join(QStringLiteral(", "))),
             fields);
    else
        succeed(fields);
}

CtlQueuesInstallJob::CtlQueuesInstallJob(const QString &host, const QueueImageFile &image,
                                         const QJsonObject &fields, QObject *parent)
    : CtlJob(host, parent), m_fields(fields), m_summary(std::make_unique<DeviceSummaryRequest>()),
      m_export(std::make_unique<QueueExport>())
{
    m_export->setImage(image);
    connect(m_summary.get(), &DeviceSummaryRequest::done, this, &CtlQueuesInstallJob::summaryDone);
    connect(m_export.get(), &DeviceAction::deviceDone, this, &CtlQueuesInstallJob::deviceDone);
    // Notes whether the login was refused, as opposed to failing for another reason; deviceDone()
    // needs this to choose the failure's code and text.
    connect(m_export.get(), &DeviceAction::loginFailed, this, [this] {
        m_loginRefused = m_export->request()->errorCode() == KVNRequest::LoginRefused;
    });
    connect(m_export->request(), &KVNRequest::transmitted, this,
            [this](int done, int total) { emit progress(done, total); });
}

CtlQueuesInstallJob::~CtlQueuesInstallJob() = default;

void CtlQueuesInstallJob::start()
{
    if (!m_summary->start(host()))
        fail(1, tr("The request could not be sent"));
}

void CtlQueuesInstallJob::summaryDone(bool ok)
{
    if (!ok) {
        // The export never starts for this device, so the reason is handed to it here.
        m_export->recordUnreached(host(), m_summary->errorText());
        fail(m_summary->errorCode(), m_summary->errorText());
        return;
    }
    // Stored before the export starts, so deviceDone() can report the address on success and on
    // failure.
    m_fields.insert(QStringLiteral("address"), m_summary->address());
    m_export->setDevices({host()});
    m_export->setVersion(host(), m_summary->parameter(QStringLiteral("swversion")));
    m_export->start();
}

void CtlQueuesInstallJob::deviceDone(const QString &, DeviceAction::Outcome outcome)
{
    if (outcome == DeviceAction::Succeeded) {
        succeed(m_fields);
        return;
    }
    // The counts are of what the image carried, which the device did not take.
    const CtlInstallFailure failure =
        CtlInstallFailure::of(outcome, m_export->request(), m_loginRefused);
    // Only the address goes along, which leaves the QUEUES and DRIVERS cells empty.
    fail(failure.code, failure.text,
         {{QStringLiteral("address"), m_fields.value(QStringLiteral("address"))}});
}
