#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// A device's XML reply read the way the manager reads it: every "&" is taken literally
// (replaced by "&amp;" before parsing), the root is "kvnxml" version 1.0 or "kvninfo".
// Written for these tests from the reply grammar; it shares no code with kvnsim.
struct DeviceReply
{
    bool wellFormed = false;
    QString parseError;
    QString root;
    QString infoName;
    QMap<QString, QString> params;
    QStringList strings;
    QString response;
    QString error;
    bool hasError = false;
    QList<QMap<QString, QString>> printers; // params plus "data", "secdesc"
    QList<QMap<QString, QString>> drivers;  // params plus "data", "init", "files" (joined by "|")

    static DeviceReply parse(const QByteArray &document);
};
