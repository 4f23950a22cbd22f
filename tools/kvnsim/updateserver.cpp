#include "updateserver.h"

#include "httpexchange.h"
#include "imageheader.h"
#include "patternbytes.h"
#include "requestfaults.h"
#include "serviceendpoint.h"
#include "updatesigner.h"

#include <QRegularExpression>

namespace {

const QByteArray toolsPrefix = "/download/tools/";

QByteArray releaseNotes(const QString &product, const QString &version)
{
    return QStringLiteral("<html>\n<head><title>%1 %2</title></head>\n<body>\n"
                          "<h2>%1 %2</h2>\n<ul>\n<li>Faster start-up.</li>\n"
                          "<li>Fixes in the handling of backup images.</li>\n</ul>\n"
                          "</body>\n</html>\n")
        .arg(product, version)
        .toUtf8();
}

} // namespace

UpdateServer::UpdateServer(const UpdateServerConfig &config, const UpdateSigner *signer,
                           RequestRecorder *recorder, QObject *parent)
    : QObject(parent), m_config(config), m_signer(signer),
      m_endpoint(new ServiceEndpoint(QStringLiteral("update"), this, recorder, this))
{
}

bool UpdateServer::start(QString *error)
{
    if (!m_config.enabled) {
        m_endpoint->close();
        return true;
    }
    return m_endpoint->open(m_config.address, m_config.port, m_config.faults.connect, error);
}

bool UpdateServer::applyState(const QJsonObject &json, QString *error)
{
    UpdateServerConfig changed = m_config;
    if (!UpdateServerConfig::applyJson(json, &changed, error))
        return false;
    const bool reopen = changed.address != m_config.address || changed.port != m_config.port ||
                        changed.enabled != m_config.enabled ||
                        changed.faults.connect != m_config.faults.connect;
    if (changed.imageSize != m_config.imageSize)
        m_images.clear();
    m_config = changed;
    return !reopen || start(error);
}

QJsonObject UpdateServer::status() const
{
    QJsonObject json = m_config.toJson();
    json.insert("installer", QStringLiteral("%1kvnmanager-%2.exe")
                                 .arg(QString::fromLatin1(toolsPrefix), m_config.managerVersion));
    return json;
}

QString UpdateServer::imagePath(const QString &version)
{
    return QStringLiteral("/download/kvn/%1/kvnsw-%1.bin").arg(version);
}

QByteArray UpdateServer::installer() const
{
    if (!m_installerOverride.isEmpty())
        return m_installerOverride;
    const QByteArray version = m_config.managerVersion.toUtf8();
    QByteArray bytes = "MZ KVN Manager installer " + version + '\n';
    return bytes + patternBytes(qMax<qint64>(0, m_config.installerSize - bytes.size()),
                                seedFromText("installer-" + version));
}

QByteArray UpdateServer::versionFile() const
{
    return "# KVN Manager release information\n"
           "# release date : version = number\n" +
           m_config.releaseDate.toUtf8() + " : version = " + m_config.managerVersion.toUtf8() +
           '\n';
}

QByteArray UpdateServer::deviceVersionList() const
{
    QByteArray list = "# KVN device software images\n";
    for (const QString &version : m_config.deviceVersions)
        list += imagePath(version).toUtf8() + '\n';
    return list;
}

QByteArray UpdateServer::deviceImage(const QString &version) const
{
    auto cached = m_images.constFind(version);
    if (cached != m_images.constEnd())
        return *cached;
    const QStringList parts = version.split('.');
    const QByteArray image =
        ImageHeader::buildImage("sw", parts.value(0).toUInt(), parts.value(1).toUInt(),
                                parts.value(2).toUInt(), m_config.imageSize);
    m_images.insert(version, image);
    return image;
}

void UpdateServer::headReceived(HttpExchange *) {}

void UpdateServer::requestReceived(HttpExchange *exchange)
{
    if (RequestFaults::intercept(exchange, m_config.faults))
        return;
    RequestFaults::deliver(exchange, route(exchange->request().path), m_config.faults);
}

HttpResponse UpdateServer::route(const QByteArray &path) const
{
    const QString manager = QStringLiteral("kvnmanager-%1").arg(m_config.managerVersion);
    const QByteArray tools =
        path.startsWith(toolsPrefix) ? path.mid(toolsPrefix.size()) : QByteArray();
    if (tools == "kvnmanager-version")
        return HttpResponse::plain(200, versionFile());
    if (tools == "kvnxxx-versions")
        return HttpResponse::plain(200, deviceVersionList());
    if (tools == "readme-" + manager.toUtf8() + ".html")
        return HttpResponse::html(200, releaseNotes("KVN Manager", m_config.managerVersion));
    if (tools == manager.toUtf8() + ".exe")
        return HttpResponse::binary(installer());
    if (tools == manager.toUtf8() + ".exe.sig" && m_signer)
        return HttpResponse::binary(m_signer->sign(installer()));

    static const QRegularExpression devicePath(
        "^/download/kvn/(\\d+\\.\\d+\\.\\d+)/(kvnsw-\\1\\.bin|readme-\\1\\.html)$");
    const QRegularExpressionMatch match = devicePath.match(QString::fromUtf8(path));
    if (match.hasMatch() && m_config.deviceVersions.contains(match.captured(1))) {
        const QString version = match.captured(1);
        if (match.captured(2).endsWith(".bin"))
            return HttpResponse::binary(deviceImage(version));
        return HttpResponse::html(200, releaseNotes("KVN software", version));
    }
    return HttpResponse::error(404);
}
