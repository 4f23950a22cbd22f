#pragma once

#include "httpresponse.h"
#include "imageheader.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <optional>

class HttpExchange;
class SimDevice;

// A device whose software predates the manager's protocol: no "/binary/" operations
// (404), an upload page "/admin/sw_upload.php" that takes an image and an apply script
// "/cgi-bin/apply.cgi" that installs it. Both answer HTML pages.
class OldProtocol : public QObject
{
    Q_OBJECT
public:
    explicit OldProtocol(SimDevice *device);

    std::optional<HttpResponse> handle(HttpExchange *exchange);

private:
    HttpResponse upload(HttpExchange *exchange);
    HttpResponse apply(const QString &imageName);

    SimDevice *m_device;
    QMap<QString, ImageHeader> m_uploaded; // by file name, waiting to be applied
};
