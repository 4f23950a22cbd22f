/*
 * Decides from an image and a device's known versions whether the image goes there. verdict()
 * combines suits() and alreadyInstalled(), and versionKey() and versionOf() both choose firmware
 * or software by the image's kind, so they must change together.
 */
#include "actions/installationpolicy.h"

bool InstallationPolicy::suits(const InstallationTarget &target) const
{
    if (!m_image.valid())
        return false;
    // No versions are known here to compare with the image's major, so only its kind counts.
    if (target.oldProtocol)
        return m_image.isSoftwareOrModule();
    return SoftwareImage::suits(m_image.majorVersion(), target.software, target.firmware);
}

bool InstallationPolicy::alreadyInstalled(const InstallationTarget &target) const
{
    // Without the empty check, an image that names no version would match a device whose version
    // is empty too.
    const QString version = m_image.deviceVersion();
    return !target.oldProtocol && !version.isEmpty() && versionOf(target) == version;
}

InstallationPolicy::Verdict InstallationPolicy::verdict(const InstallationTarget &target,
                                                        bool force) const
{
    if (!suits(target))
        return Verdict::Unsuitable;
    // Force skips only this test; an unsuitable image has been turned down above and stays so.
    if (!force && alreadyInstalled(target))
        return Verdict::AlreadyInstalled;
    return Verdict::Install;
}

QString InstallationPolicy::versionKey() const
{
    return m_image.isFirmware() ? QStringLiteral("fwversion") : QStringLiteral("swversion");
}

QString InstallationPolicy::versionOf(const InstallationTarget &target) const
{
    return m_image.isFirmware() ? target.firmware : target.software;
}

QString InstallationPolicy::unsuitableText(const InstallationTarget &target) const
{
    if (target.oldProtocol)
        return oldProtocolRefusal();
    return tr("The image (major version %1) does not suit software %2, firmware %3")
        .arg(m_image.majorVersion())
        .arg(target.software, target.firmware);
}

QString InstallationPolicy::oldProtocolRefusal()
{
    return tr("Only Software Images or Modules can be selected for KVN Manager incompatible "
              "KVNs");
}
