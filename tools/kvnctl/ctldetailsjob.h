#pragma once

#include "ctljob.h"

#include <QJsonObject>

class KVN;
class KVNRequest;

// Reads one device's details: every parameter, the queues and the drivers.
class CtlDetailsJob : public CtlJob
{
    Q_OBJECT
public:
    explicit CtlDetailsJob(const QString &host, QObject *parent = nullptr);

    void start() override;

    // The result fields of a details record.
    static QJsonObject fieldsOf(const KVN &record);

private:
    KVNRequest *m_request;
};
