#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

// One device's outcome of a subcommand, as printed in the table and as one JSON line.
struct CtlResult
{
    QString host; // as given (name or address)
    bool ok = false;
    int code = 0;       // the engine's error code (KVNRequest::ErrorCode), 0 when ok; 1 local
    QString error;      // error text, empty when ok
    QJsonObject fields; // the subcommand's own fields (stable lower-case names)

    static CtlResult success(const QString &host, const QJsonObject &fields = QJsonObject())
    {
        return CtlResult{host, true, 0, QString(), fields};
    }
    static CtlResult failure(const QString &host, int code, const QString &error,
                             const QJsonObject &fields = QJsonObject())
    {
        return CtlResult{host, false, code == 0 ? 1 : code, error, fields};
    }
};

Q_DECLARE_METATYPE(CtlResult)
