/*
 * Decides whether a local image file may be installed and says why not. The tests form one chain,
 * from the size through header, type and version to the digest, so the first failure gives the
 * reason and the file is hashed only when the rest has passed.
 */
#include "update/imagecheck.h"

#include "actions/softwareimage.h"
#include "base/debuglog.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace {

// Reads through the open file instead of loading it whole. A failure gives an empty string, which
// cannot equal the non-empty digest it is compared with.
QString sha256Of(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

QString ImageCheck::problem(const QString &path, const DeviceVersionList::Image &listed,
                            const QStringList &deviceVersions)
{
    SoftwareImage image;
    QString reason;
    const qint64 size = QFileInfo(path).size();
    // A listed size of -1 means that none is known, and the test is skipped.
    if (listed.size >= 0 && size != listed.size)
        reason = tr("it is incomplete (%1 of %2 bytes)").arg(size).arg(listed.size);
    else if (!image.load(path) || !image.valid())
        reason = tr("it is no valid software image");
    else if (!image.isSoftwareOrModule() || image.deviceVersion().isEmpty())
        reason = tr("it is a %1, not a software image").arg(image.typeText());
    else if (image.deviceVersion() != listed.version)
        reason = tr("it holds version %1, not %2").arg(image.deviceVersion(), listed.version);
    else if (!listed.sha256.isEmpty() && sha256Of(path) != listed.sha256)
        reason = tr("its content does not match the server's digest");
    for (const QString &version : deviceVersions) {
        // An empty reason also means that the image was loaded, so majorVersion() comes from a
        // header that passed.
        if (reason.isEmpty() && !SoftwareImage::suits(image.majorVersion(), version, QString()))
            reason = tr("it does not suit a device at version %1").arg(version);
    }
    debugLog(1, "<16>CKvnUpdateWizard::isValid()=%s version=[%s]\n",
             reason.isEmpty() ? "true" : "false", qPrintable(listed.version));
    return reason;
}
