#pragma once

#include "httprequest.h"

#include <QFile>
#include <QJsonArray>
#include <QObject>
#include <QString>

#include <deque>

// Every request that reaches the fleet, in arrival order: time, device, method, URI,
// headers, body length and SHA-256. Kept in memory (the newest ones, up to a limit) for
// the control interface, and appended as JSON lines to a file when one is given.
class RequestRecorder : public QObject
{
    Q_OBJECT
public:
    RequestRecorder(const QString &filePath, int memoryLimit, QObject *parent = nullptr);

    bool open(QString *error);
    void record(const QString &device, const QString &peer, const HttpRequest &request);
    // An SNMP datagram; summary names the PDU and its OIDs.
    void recordDatagram(const QString &device, const QString &peer, const QByteArray &datagram,
                        const QString &summary);

    // Records with a sequence number above since, optionally of one device only.
    QJsonArray recordsSince(qint64 since, const QString &device = QString()) const;
    qint64 lastSequence() const { return m_sequence; }
    // Forgets the records in memory; numbering goes on.
    void clear();

private:
    void store(QJsonObject record);

    QFile m_file;
    int m_memoryLimit;
    qint64 m_sequence = 0;
    std::deque<QByteArray> m_lines; // compact JSON, one record each
};
