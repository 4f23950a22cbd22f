#pragma once

#include "httpresponse.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

class FormData;
class HttpExchange;
class SimDevice;
class QTimer;

using ParameterList = QList<QPair<QString, QString>>;

// The operations of a device that speaks the manager's protocol: summary and details,
// backups, reboot, image and install-image uploads, queue and driver lists, driver
// files. Replies are "kvnxml" documents.
class CurrentProtocol : public QObject
{
    Q_OBJECT
public:
    explicit CurrentProtocol(SimDevice *device);

    // The answer for one of this protocol's paths; nothing for other paths.
    std::optional<HttpResponse> handle(HttpExchange *exchange);

    bool backupActive() const;
    void cancelBackup();

    ParameterList summaryParameters() const;
    ParameterList detailParameters() const;

    // backup-2015-04-08-16-52-1 is downloaded and deleted as backup-2015-04-08-1.bin, the
    // name the manager makes of it; an entry of another form has no such name (empty).
    static QString downloadName(const QString &entry);
    // A reply that carries the device's "error" element.
    static HttpResponse errorReply(const QString &text);

private:
    HttpResponse info() const;
    HttpResponse details() const;
    HttpResponse backupList() const;
    HttpResponse backupAction(const FormData &form);
    HttpResponse backupImage(const QString &name) const;
    HttpResponse reboot();
    HttpResponse upload(HttpExchange *exchange);
    HttpResponse printers(const QByteArray &body) const;
    HttpResponse drivers(const QByteArray &body) const;
    HttpResponse driverFile(const FormData &query) const;
    HttpResponse installConfiguration(class UploadedPart *part);
    void finishBackup();
    QString findBackup(const QString &name) const;
    QString newestBackup() const;
    static HttpResponse responseReply(const QString &text);

    SimDevice *m_device;
    QTimer *m_backupTimer;
};
