/*
 * Turns each HTTP request or SNMP datagram into a JSON record of one common shape. store() numbers
 * and dates it, writes it as a line to the file if one is open, and keeps it in a bounded queue.
 * Positions in that queue are worked out from m_sequence, so the numbering must have no gaps.
 */
#include "requestrecorder.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

RequestRecorder::RequestRecorder(const QString &filePath, int memoryLimit, QObject *parent)
    : QObject(parent), m_file(filePath), m_memoryLimit(memoryLimit)
{
}

bool RequestRecorder::open(QString *error)
{
    // Without a file name the records are kept in memory only, which is not an error.
    if (m_file.fileName().isEmpty())
        return true;
    // Truncates, so the file holds the records of one run.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        *error = QStringLiteral("cannot write the record %1: %2")
                     .arg(m_file.fileName(), m_file.errorString());
        return false;
    }
    return true;
}

void RequestRecorder::record(const QString &device, const QString &peer, const HttpRequest &request)
{
    QJsonArray headers;
    // Latin-1 maps each byte to one character, so header bytes beyond ASCII are recorded without a
    // decoding error.
    for (const auto &field : request.headers)
        headers.append(
            QJsonArray{QString::fromLatin1(field.first), QString::fromLatin1(field.second)});
    QJsonObject record{
        {"protocol", "http"},
        {"device", device},
        {"peer", peer},
        {"method", QString::fromLatin1(request.method)},
        {"uri", QString::fromLatin1(request.target)},
        {"headers", headers},
        {"bodyLength", double(request.bodyLength)},
        {"sha256", QString::fromLatin1(request.bodySha256)},
        {"complete", request.bodyComplete},
    };
    store(record);
}

void RequestRecorder::recordDatagram(const QString &device, const QString &peer,
                                     const QByteArray &datagram, const QString &summary)
{
    // Uses the same keys as an HTTP record, so that readers need no special case. The digest is
    // computed here because the datagram is at hand as a whole.
    QJsonObject record{
        {"protocol", "snmp"},
        {"device", device},
        {"peer", peer},
        {"method", "SNMP"},
        {"uri", summary},
        {"headers", QJsonArray()},
        {"bodyLength", double(datagram.size())},
        {"sha256", QString::fromLatin1(
                       QCryptographicHash::hash(datagram, QCryptographicHash::Sha256).toHex())},
        {"complete", true},
    };
    store(record);
}

void RequestRecorder::store(QJsonObject record)
{
    // Numbers start at 1, so recordsSince(0) asks for everything still held.
    record.insert("seq", double(++m_sequence));
    record.insert("time", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    const QByteArray line = QJsonDocument(record).toJson(QJsonDocument::Compact);
    if (m_file.isOpen()) {
        m_file.write(line + '\n');
        m_file.flush(); // tests read the file while kvnsim runs
    }
    m_lines.push_back(line);
    // Drops the oldest records first; a limit of 0 keeps none in memory.
    while (int(m_lines.size()) > m_memoryLimit)
        m_lines.pop_front();
}

QJsonArray RequestRecorder::recordsSince(qint64 since, const QString &device) const
{
    QJsonArray result;
    // The newest records are at the back; walk forward from the first one that is new.
    const qint64 first = m_sequence - qint64(m_lines.size()) + 1;
    const qint64 start = qMax<qint64>(since + 1, first);
    for (qint64 seq = start; seq <= m_sequence; ++seq) {
        const QJsonObject record =
            QJsonDocument::fromJson(m_lines[std::size_t(seq - first)]).object();
        if (device.isEmpty() || record.value("device").toString() == device)
            result.append(record);
    }
    return result;
}

void RequestRecorder::clear()
{
    // m_sequence stays as it is, so a client that remembers the last number it saw misses nothing
    // and gets nothing twice.
    m_lines.clear();
}
