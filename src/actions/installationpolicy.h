#pragma once

#include "actions/softwareimage.h"

#include <QCoreApplication>
#include <QString>

// What the manager knows of a device when it decides whether an image goes there: whether
// it speaks the old protocol (it answers no summary, so its versions are unknown) and the
// versions of its summary.
struct InstallationTarget
{
    bool oldProtocol = false;
    QString software; // "swversion"
    QString firmware; // "fwversion"
};

// The rules of installing an image, shared by the installation dialogs and kvnctl: which
// devices an image suits, when a device already runs it, and the texts that say so.
class InstallationPolicy
{
    Q_DECLARE_TR_FUNCTIONS(InstallationPolicy)

public:
    enum class Verdict { Install, Unsuitable, AlreadyInstalled };

    explicit InstallationPolicy(const SoftwareImage &image) : m_image(image) {}

    const SoftwareImage &image() const { return m_image; }

    // A device of the old protocol takes software and module images of any major; the
    // others take an image whose major is the first number of their software or firmware.
    bool suits(const InstallationTarget &target) const;
    // Whether the device already runs the version the image installs; never for a device
    // of the old protocol (its version is unknown) or an image that names no version.
    bool alreadyInstalled(const InstallationTarget &target) const;
    // Unsuitable before already installed; with force, a device on the version is
    // installed again.
    Verdict verdict(const InstallationTarget &target, bool force = false) const;

    // The summary key that shows the version the image installs: "fwversion" for firmware,
    // "swversion" for every other kind.
    QString versionKey() const;
    // Why the image does not suit the device (meaningful only when it does not).
    QString unsuitableText(const InstallationTarget &target) const;
    // Why an image that is neither software nor a module is refused for devices of the
    // old protocol.
    static QString oldProtocolRefusal();

private:
    QString versionOf(const InstallationTarget &target) const;

    SoftwareImage m_image;
};
