#pragma once

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

// A printer queue as a device keeps it. Its parameters carry the device's own names
// ("printer-info", "device-uri", ...), in the order the device reports them.
struct QueueRecord
{
    QList<QPair<QString, QString>> params; // "name" first
    QString data;
    QString secdesc;

    QString name() const { return param("name"); }
    QString param(const QString &key) const;
    void setParam(const QString &key, const QString &value);

    static const QStringList &parameterNames();
    static bool fromJson(const QJsonObject &json, QueueRecord *printer, QString *error);
    QJsonObject toJson() const;
};
