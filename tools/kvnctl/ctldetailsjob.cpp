/*
 * Sends one details request to a device and turns the returned record into JSON fields. start()
 * registers the handler before it sends, and the handler ends the job through succeed() or fail().
 * fieldsOf() copies the values out, so the result does not depend on the record.
 */
#include "ctldetailsjob.h"

#include "device/deviceoperations.h"
#include "device/driver.h"
#include "device/kvn.h"
#include "device/kvnrequest.h"
#include "device/printer.h"

#include <QJsonArray>

CtlDetailsJob::CtlDetailsJob(const QString &host, QObject *parent)
    : CtlJob(host, parent), m_request(new KVNRequest(nullptr))
{
    // With the job as its parent the request is deleted together with it, so the pointer needs no
    // delete of its own.
    m_request->setParent(this);
}

void CtlDetailsJob::start()
{
    // A request can end without an error and still leave no record; that case is reported as
    // InvalidXml, so a null record is not dereferenced.
    m_request->whenDone(this, [this](bool failed) {
        if (failed)
            fail(m_request->errorCode(), m_request->errorText());
        else if (const KVN *record = m_request->record())
            succeed(fieldsOf(*record));
        else
            fail(KVNRequest::InvalidXml, tr("The device sent no settings"));
    });
    if (!m_request->doRequest(host(), DeviceOperations::uri(DeviceOperations::details)))
        fail(1, tr("The request could not be sent"));
}

QJsonObject CtlDetailsJob::fieldsOf(const KVN &record)
{
    // The parameters become one object keyed by name, while queues and drivers are arrays, which
    // keep the record's order and allow equal names.
    QJsonObject parameters;
    for (auto it = record.values().cbegin(); it != record.values().cend(); ++it)
        parameters.insert(it.key(), it.value());
    QJsonArray queues;
    for (const Printer *printer : record.printers()) {
        queues.append(QJsonObject{{QStringLiteral("name"), printer->name},
                                  {QStringLiteral("location"), printer->location},
                                  {QStringLiteral("comment"), printer->info},
                                  {QStringLiteral("uri"), printer->uri},
                                  {QStringLiteral("driver"), printer->driver},
                                  {QStringLiteral("raw-port"), printer->rawPort},
                                  {QStringLiteral("thinprint-id"), printer->thinprintId},
                                  {QStringLiteral("thinprint-class"), printer->thinprintClass},
                                  {QStringLiteral("thinprint-driver"), printer->thinprintDriver}});
    }
    QJsonArray drivers;
    for (const Driver *driver : record.drivers()) {
        drivers.append(
            QJsonObject{{QStringLiteral("name"), driver->name},
                        {QStringLiteral("version"), driver->version},
                        {QStringLiteral("environment"), driver->environment},
                        {QStringLiteral("files"), QJsonArray::fromStringList(driver->files)}});
    }
    // The keys are present even when the device has no queues or drivers, with empty arrays as
    // their values.
    return QJsonObject{{QStringLiteral("name"), record.name()},
                       {QStringLiteral("parameters"), parameters},
                       {QStringLiteral("queues"), queues},
                       {QStringLiteral("drivers"), drivers}};
}
