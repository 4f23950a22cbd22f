/*
 * Turns one run of the curl program into a CurlReply. Body and headers go through files in a
 * temporary directory, so standard output is left for the status code and standard error for the
 * message. Both files are read before the directory object goes out of scope and deletes them.
 */
#include "curlclient.h"

#include "peertool.h"
#include "simfleet.h"

#include <QFile>
#include <QTemporaryDir>

QByteArray CurlReply::header(const QByteArray &name) const
{
    // The first of several fields with the same name wins; an absent field gives an empty array.
    for (const auto &field : headers) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            return field.second;
    }
    return QByteArray();
}

CurlReply curlFetch(const QStringList &arguments, int timeoutMs)
{
    QTemporaryDir directory;
    const QString bodyPath = directory.filePath("body");
    const QString headerPath = directory.filePath("headers");
    const PeerToolResult run = PeerTool::run(
        "curl",
        QStringList{"-sS", "-o", bodyPath, "-D", headerPath, "-w", "%{http_code}"} + arguments,
        timeoutMs);
    CurlReply reply;
    reply.exitCode = run.finished ? run.exitCode : -1;
    reply.status = run.out.trimmed().toInt();
    reply.error = QString::fromLocal8Bit(run.err).trimmed();
    reply.elapsedMs = run.elapsedMs;
    QFile body(bodyPath);
    if (body.open(QIODevice::ReadOnly))
        reply.body = body.readAll();
    QFile headers(headerPath);
    if (headers.open(QIODevice::ReadOnly)) {
        // With "Expect: 100-continue" or redirects there are several heads; keep the last.
        for (const QByteArray &line : headers.readAll().split('\n')) {
            const QByteArray trimmed = line.trimmed();
            if (trimmed.startsWith("HTTP/"))
                reply.headers.clear();
            const qsizetype colon = trimmed.indexOf(':');
            if (colon > 0)
                reply.headers.append({trimmed.left(colon), trimmed.mid(colon + 1).trimmed()});
        }
    }
    return reply;
}

QString deviceUrl(int device, const QString &path)
{
    return QStringLiteral("http://%1%2").arg(SimFleet::deviceAddress(device), path);
}
