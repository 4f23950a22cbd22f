#pragma once

#include "faults.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QMap>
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
    // What the version file names for installations from the Debian package: "exe" nothing
    // (they take the installer), "deb" a signed package "kvnmanager_V-1_amd64.deb".
    QString managerPackage = QStringLiteral("exe");
    qint64 imageSize = 256 * 1024;
    bool enabled = true;
    Faults faults;

    // What a broken or hostile server sends instead, for tests:
    QString versionFile;                        // the whole manager version file (null: generated)
    QString versionList;                        // the whole device version list (null: generated)
    QString signature = QStringLiteral("good"); // "good", "missing" (404) or "wrong"
    bool tamperInstaller = false;               // one byte of the installer changed after signing
    QMap<QString, QString> redirects;           // path -> Location of a 302 answer
    // version -> how its image is made instead: {"kind": "fw", "version": "16.4.4",
    // "major": 15, "invalid": true (no image at all), "cut": bytes served, "tampered": true
    // (one payload byte served changed: size and header hold, the digest does not)}
    QMap<QString, QJsonObject> images;

    // Absent keys keep their present values.
    static bool applyJson(const QJsonObject &json, UpdateServerConfig *config, QString *error);
    QJsonObject toJson() const;

private:
    static bool applyOverrides(const QJsonObject &json, UpdateServerConfig *config, QString *error);
};
