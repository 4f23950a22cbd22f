#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// One curl run with the answer split up: exit code, status, headers, body.
struct CurlReply
{
    int exitCode = -1;
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers; // of the last response
    QByteArray body;
    QString error; // curl's own message
    qint64 elapsedMs = 0;

    QByteArray header(const QByteArray &name) const;
};

// Runs curl with the arguments (URL included) plus -sS and what is needed to capture the
// answer; a test gives the method, data and options itself.
CurlReply curlFetch(const QStringList &arguments, int timeoutMs = 30000);

// http://<address of fleet device index><path>
QString deviceUrl(int device, const QString &path);
