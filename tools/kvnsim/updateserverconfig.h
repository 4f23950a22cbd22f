#pragma once

#include "faults.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// The maker's web server: where it listens, which manager version it announces, which
// device software it offers, and its faults.
struct UpdateServerConfig
{
    QHostAddress address;
    quint16 port = 80;
    QString managerVersion = QStringLiteral("1.0.30");
    QString releaseDate = QStringLiteral("2026/12/01"); // yyyy/MM/dd, as the version file has it
    QStringList deviceVersions; // empty: one newer patch and one newer minor per fleet line
    qint64 installerSize = 1024 * 1024;
    qint64 imageSize = 256 * 1024;
    bool enabled = true;
    Faults faults;

    // Absent keys keep their present values.
    static bool applyJson(const QJsonObject &json, UpdateServerConfig *config, QString *error);
    QJsonObject toJson() const;
};
