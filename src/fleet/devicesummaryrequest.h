#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>

class KVNRequest;

// Asks one device for its summary, the request the device tree's refresh sends, and
// keeps what came back: the parameters, or the error. Jobs use it for status output and
// to learn a device's software version before an action.
class DeviceSummaryRequest : public QObject
{
    Q_OBJECT
public:
    explicit DeviceSummaryRequest(QObject *parent = nullptr);

    // false when the request could not be started (done() then never comes).
    bool start(const QString &host);

    bool ok() const { return m_ok; }
    int errorCode() const;
    QString errorText() const;
    // The address the request went to (empty when the name did not resolve).
    QString address() const;
    QHash<QString, QString> parameters() const { return m_parameters; }
    QString parameter(const QString &key) const { return m_parameters.value(key); }
    // The state the device tree shows for the answer: "ok", "not compatible" (the device
    // answered, but not as the manager needs) or "no response".
    QString state() const;
    // Whether the summary was answered 404, the sign of a device that predates the
    // manager's protocol (code 104, "KVN Manager not supported").
    bool isOldProtocol() const;
    // address, name, software, firmware and state, as status prints them.
    QJsonObject fields() const;

signals:
    void done(bool ok);

private:
    KVNRequest *m_request;
    QHash<QString, QString> m_parameters;
    bool m_ok = false;
};
