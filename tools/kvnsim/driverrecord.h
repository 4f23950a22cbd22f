#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// A printer driver as a device keeps it; it is known by name, environment and version.
struct DriverRecord
{
    QString name;
    QString version = QStringLiteral("3");
    QString environment = QStringLiteral("Windows NT x86");
    QStringList files;
    QString data;
    QString init;

    bool sameDriver(const DriverRecord &other) const;

    static bool fromJson(const QJsonObject &json, DriverRecord *driver, QString *error);
    QJsonObject toJson() const;
};
