/*
 * Answers requests to a simulated update site with files made from the configuration. A request
 * passes the fault handling first, then route() applies redirects and the mirror prefix, and
 * content() matches the path and builds the body. Damage to installers, packages and device images
 * is applied only to the bytes sent, while digests and good signatures cover the undamaged ones,
 * so that a client can notice the difference. Device images are kept between requests until
 * applyState() changes a setting that shapes them.
 */
#include "updateserver.h"

#include "httpexchange.h"
#include "imageheader.h"
#include "patternbytes.h"
#include "requestfaults.h"
#include "serviceendpoint.h"
#include "updatesigner.h"

#include <QCryptographicHash>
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

// One member of an ar archive: its 60-byte header, then its bytes, padded to an even size.
QByteArray arMember(const QByteArray &name, const QByteArray &bytes)
{
    // The fields are name (16), time (12), owner (6), group (6), mode (8) and size (10), and two
    // closing bytes make 60. leftJustified() does not shorten, so a name over 16 characters would
    // shift the fields behind it. The time is fixed at 0 because a package and its signature are
    // built in separate requests and must agree.
    QByteArray member = name.leftJustified(16, ' ') + QByteArray("0").leftJustified(12, ' ') +
                        QByteArray("0").leftJustified(6, ' ') +
                        QByteArray("0").leftJustified(6, ' ') +
                        QByteArray("100644").leftJustified(8, ' ') +
                        QByteArray::number(bytes.size()).leftJustified(10, ' ') + "`\n" + bytes;
    // The size field keeps the unpadded length, so a reader can tell the filler from content.
    if (bytes.size() % 2)
        member += '\n';
    return member;
}

} // namespace

// The signer may be null; signature requests then get a 404.
UpdateServer::UpdateServer(const UpdateServerConfig &config, const UpdateSigner *signer,
                           RequestRecorder *recorder, QObject *parent)
    : QObject(parent), m_config(config), m_signer(signer),
      m_endpoint(new ServiceEndpoint(QStringLiteral("update"), this, recorder, this))
{
}

bool UpdateServer::start(QString *error)
{
    // Being disabled is a valid state, not an error: the listener is closed and the call succeeds.
    if (!m_config.enabled) {
        m_endpoint->close();
        return true;
    }
    return m_endpoint->open(m_config.address, m_config.port, m_config.faults.connect, error);
}

bool UpdateServer::applyState(const QJsonObject &json, QString *error)
{
    // Changes are read into a copy, so a rejected request leaves the running settings alone.
    UpdateServerConfig changed = m_config;
    if (!UpdateServerConfig::applyJson(json, &changed, error))
        return false;
    // Only these settings go into opening the listener. The others are read from m_config at each
    // request and take effect without reopening.
    const bool reopen = changed.address != m_config.address || changed.port != m_config.port ||
                        changed.enabled != m_config.enabled ||
                        changed.faults.connect != m_config.faults.connect;
    // An image depends on its version, the size and the overrides. A change to the list of offered
    // versions leaves the cached ones valid.
    if (changed.imageSize != m_config.imageSize || changed.images != m_config.images)
        m_images.clear();
    // Must come before start(), which reads m_config. The new settings stay even when reopening
    // fails.
    m_config = changed;
    return !reopen || start(error);
}

QJsonObject UpdateServer::status() const
{
    QJsonObject json = m_config.toJson();
    json.insert("installer", QStringLiteral("%1kvnmanager-%2.exe")
                                 .arg(QString::fromLatin1(toolsPrefix), m_config.managerVersion));
    if (m_config.managerPackage == "deb")
        json.insert("package", QString::fromLatin1(toolsPrefix) + packageName());
    return json;
}

QString UpdateServer::imagePath(const QString &version)
{
    return QStringLiteral("/download/kvn/%1/kvnsw-%1.bin").arg(version);
}

QByteArray UpdateServer::installer() const
{
    // The override stands in for the whole file, and signatureOf() is given the same bytes.
    if (!m_installerOverride.isEmpty())
        return m_installerOverride;
    const QByteArray version = m_config.managerVersion.toUtf8();
    QByteArray bytes = "MZ KVN Manager installer " + version + '\n';
    // The text counts towards the size: for 1.0.30 it takes 32 bytes, so the default 1048576
    // leaves 1048544 to fill. A size smaller than the text gives the text alone. The seed depends
    // on the version only, since the installer is built anew for its signature.
    return bytes + patternBytes(qMax<qint64>(0, m_config.installerSize - bytes.size()),
                                seedFromText("installer-" + version));
}

QString UpdateServer::packageName() const
{
    return QStringLiteral("kvnmanager_%1-1_amd64.deb").arg(m_config.managerVersion);
}

QByteArray UpdateServer::package() const
{
    const QByteArray version = m_config.managerVersion.toUtf8();
    const QByteArray data = "KVN Manager package " + version + '\n';
    QByteArray bytes = "!<arch>\n" + arMember("debian-binary", "2.0\n");
    // The rest of the size goes to the data member, so that packages are as big as installers.
    const qint64 padding =
        qMax<qint64>(0, m_config.installerSize - bytes.size() - 60 - data.size());
    // With the defaults, 72 bytes come before this member, its header takes 60 and its text 27,
    // which leaves 1048417 for padding and gives exactly 1048576 in all. An odd installerSize ends
    // one byte larger, because arMember() pads to an even size.
    return bytes + arMember("data.tar.xz",
                            data + patternBytes(padding, seedFromText("package-" + version)));
}

QByteArray UpdateServer::served(const QByteArray &bytes) const
{
    QByteArray copy = bytes;
    // Flips the lowest bit of the middle byte, so the length stays the same. The empty check keeps
    // the index valid.
    if (m_config.tamperInstaller && !copy.isEmpty())
        copy[copy.size() / 2] = char(copy.at(copy.size() / 2) ^ 0x01);
    return copy;
}

HttpResponse UpdateServer::signatureOf(const QByteArray &bytes) const
{
    if (!m_signer || m_config.signature == "missing")
        return HttpResponse::error(404);
    // A well-formed signature by the same key, but over longer data: it fails in verification and
    // not in parsing.
    if (m_config.signature == "wrong")
        return HttpResponse::binary(m_signer->sign(bytes + "other bytes"));
    return HttpResponse::binary(m_signer->sign(bytes));
}

QByteArray UpdateServer::versionFile() const
{
    if (!m_config.versionFile.isNull())
        return m_config.versionFile.toUtf8();
    // With the defaults this gives "2026/12/01 : version = 1.0.30", and for "deb" also " : file =
    // kvnmanager_1.0.30-1_amd64.deb".
    QByteArray entry =
        m_config.releaseDate.toUtf8() + " : version = " + m_config.managerVersion.toUtf8();
    if (m_config.managerPackage == "deb")
        entry += " : file = " + packageName().toUtf8();
    return "# KVN Manager release information\n"
           "# release date : version = number [: file = package for Debian]\n" +
           entry + '\n';
}

QByteArray UpdateServer::deviceVersionList() const
{
    if (!m_config.versionList.isNull())
        return m_config.versionList.toUtf8();
    QByteArray list = "# KVN device software images\n";
    for (const QString &version : m_config.deviceVersions)
        list += imagePath(version).toUtf8() + '\n';
    return list;
}

QByteArray UpdateServer::digestList() const
{
    // "<sha256> <size> <path>" of each listed image as it is meant to be (whole).
    QByteArray list = "# SHA-256, size and path of each device software image\n";
    for (const QString &version : m_config.deviceVersions) {
        // Uses deviceImage() and not servedImage(), so "cut" and "tampered" do not show in the
        // digest or size. "kind", "version", "major" and "invalid" do, as they are part of the
        // image itself.
        const QByteArray image = deviceImage(version);
        list += QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex() + ' ' +
                QByteArray::number(image.size()) + ' ' + imagePath(version).toUtf8() + '\n';
    }
    return list;
}

QByteArray UpdateServer::deviceImage(const QString &version) const
{
    // The key is the version in the path, even when an override puts another version into the
    // header.
    auto cached = m_images.constFind(version);
    if (cached != m_images.constEnd())
        return *cached;
    // A test may make the image of a correctly named file something else.
    const QJsonObject change = m_config.images.value(version);
    // Without an override the header repeats the version of the path. With {"version": "16.4.4",
    // "major": 15} it gets 15, 4 and 4: "major" replaces only the first number. A missing part
    // counts as 0.
    const QStringList parts = change.value("version").toString(version).split('.');
    const quint32 major =
        change.contains("major") ? quint32(change.value("major").toInt()) : parts.value(0).toUInt();
    QByteArray image = ImageHeader::buildImage(change.value("kind").toString("sw").toUtf8(), major,
                                               parts.value(1).toUInt(), parts.value(2).toUInt(),
                                               m_config.imageSize);
    // Overwrites the first four bytes, where UploadedPart::isImage() looks for the magic value.
    // The size stays as it was.
    if (change.value("invalid").toBool())
        image.replace(0, 4, "JUNK");
    m_images.insert(version, image);
    return image;
}

QByteArray UpdateServer::servedImage(const QString &version) const
{
    // A copy: changing it below leaves the cached image, and with it the digest list, as it was.
    QByteArray image = deviceImage(version);
    const QJsonObject change = m_config.images.value(version);
    if (change.value("tampered").toBool() && image.size() > ImageHeader::size) {
        // Behind the header, so that only the digest can tell.
        const qsizetype at = ImageHeader::size + (image.size() - ImageHeader::size) / 2;
        image[at] = char(image.at(at) ^ 0x01);
    }
    // The cut comes last, so a cut that ends before the changed byte removes that byte too.
    return change.contains("cut") ? image.left(change.value("cut").toInt()) : image;
}

// Nothing to decide at this point: the answer is built in requestReceived().
void UpdateServer::headReceived(HttpExchange *) {}

void UpdateServer::requestReceived(HttpExchange *exchange)
{
    // When this returns true, the request goes no further and no content is built.
    if (RequestFaults::intercept(exchange, m_config.faults))
        return;
    RequestFaults::deliver(exchange, route(exchange->request().path), m_config.faults);
}

HttpResponse UpdateServer::route(const QByteArray &path) const
{
    // Redirects are looked up by exact path and come first, so they can also cover paths that have
    // no content.
    const auto redirect = m_config.redirects.constFind(QString::fromUtf8(path));
    if (redirect != m_config.redirects.constEnd())
        return HttpResponse::redirect(redirect->toUtf8());
    // A place to redirect to: "/mirror/P" serves what P serves, without P's redirect.
    static const QByteArray mirror = "/mirror";
    // "/mirror/download/tools/kvnmanager-version" loses its first 7 bytes and keeps the slash that
    // content() expects. The slash in the test keeps out names such as "/mirrors". Calling
    // content() and not route() is what prevents a loop when P redirects to "/mirror/P".
    if (path.startsWith(mirror + '/'))
        return content(path.mid(mirror.size()));
    return content(path);
}

HttpResponse UpdateServer::content(const QByteArray &path) const
{
    const QString manager = QStringLiteral("kvnmanager-%1").arg(m_config.managerVersion);
    // Stays empty for paths outside the tools folder; the names compared below are not empty, so
    // such paths fall through to the device files.
    const QByteArray tools =
        path.startsWith(toolsPrefix) ? path.mid(toolsPrefix.size()) : QByteArray();
    if (tools == "kvnmanager-version")
        return HttpResponse::plain(200, versionFile());
    if (tools == "kvnxxx-versions")
        return HttpResponse::plain(200, deviceVersionList());
    if (tools == "kvnxxx-digests")
        return HttpResponse::plain(200, digestList());
    if (tools == "readme-" + manager.toUtf8() + ".html")
        return HttpResponse::html(200, releaseNotes("KVN Manager", m_config.managerVersion));
    if (tools == manager.toUtf8() + ".exe")
        return HttpResponse::binary(served(installer()));
    if (tools == manager.toUtf8() + ".exe.sig")
        return signatureOf(installer());
    if (m_config.managerPackage == "deb" && tools == packageName().toUtf8())
        return HttpResponse::binary(served(package()));
    if (m_config.managerPackage == "deb" && tools == packageName().toUtf8() + ".sig")
        return signatureOf(package());

    // The \1 makes the file name repeat the version of its folder:
    // "/download/kvn/16.4.4/kvnsw-16.4.5.bin" does not match and ends in the 404.
    static const QRegularExpression devicePath(
        "^/download/kvn/(\\d+\\.\\d+\\.\\d+)/(kvnsw-\\1\\.bin|readme-\\1\\.html)$");
    const QRegularExpressionMatch match = devicePath.match(QString::fromUtf8(path));
    // Only listed versions are served. An entry in the image overrides does not add a version.
    if (match.hasMatch() && m_config.deviceVersions.contains(match.captured(1))) {
        const QString version = match.captured(1);
        if (match.captured(2).endsWith(".bin"))
            return HttpResponse::binary(servedImage(version));
        return HttpResponse::html(200, releaseNotes("KVN software", version));
    }
    return HttpResponse::error(404);
}
