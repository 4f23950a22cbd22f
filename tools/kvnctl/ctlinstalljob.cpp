#include "ctlinstalljob.h"

#include "ctlinstallfailure.h"

using Outcome = DeviceInstallation::Outcome;

namespace {

// The outcome as a word that stays the same in every language, for scripts.
QString outcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Installed:
        return QStringLiteral("installed");
    case Outcome::AlreadyInstalled:
        return QStringLiteral("already installed");
    case Outcome::WouldInstall:
        return QStringLiteral("would install");
    case Outcome::Unsuitable:
        return QStringLiteral("unsuitable");
    case Outcome::NotAnswering:
        return QStringLiteral("not answering");
    case Outcome::NotConfirmed:
        return QStringLiteral("not confirmed");
    case Outcome::Failed:
    case Outcome::Running:
        break;
    }
    return QStringLiteral("failed");
}

} // namespace

CtlInstallJob::CtlInstallJob(const QString &host, const DeviceInstallationOptions &options,
                             QObject *parent)
    : CtlJob(host, parent), m_installation(std::make_unique<DeviceInstallation>(host, options))
{
    const QString version = options.image.deviceVersion();
    m_fields.insert(QStringLiteral("to"), version.isEmpty() ? options.image.versionText() : version);
    m_fields.insert(QStringLiteral("kind"), options.image.kindName());
    connect(m_installation.get(), &DeviceInstallation::progress, this, &CtlJob::progress);
    connect(m_installation.get(), &DeviceInstallation::sendingDone, this, &CtlJob::sendingDone);
    connect(m_installation.get(), &DeviceInstallation::finished, this,
            &CtlInstallJob::installationDone);
}

CtlInstallJob::~CtlInstallJob() = default;

void CtlInstallJob::start()
{
    m_installation->start();
}

QJsonObject CtlInstallJob::fieldsSoFar() const
{
    QJsonObject fields = m_fields;
    const DeviceInstallation &installation = *m_installation;
    if (!installation.address().isEmpty())
        fields.insert(QStringLiteral("address"), installation.address());
    // Known once the device's summary was read (or found missing: the old protocol).
    if (installation.oldProtocol() || !installation.fromVersion().isEmpty() ||
        installation.actionRequest()) {
        fields.insert(QStringLiteral("protocol"), installation.oldProtocol()
                                                      ? QStringLiteral("old")
                                                      : QStringLiteral("current"));
        fields.insert(QStringLiteral("from"), installation.fromVersion());
    }
    return fields;
}

void CtlInstallJob::installationDone()
{
    const DeviceInstallation &installation = *m_installation;
    QJsonObject fields = fieldsSoFar();
    const Outcome outcome = installation.outcome();
    fields.insert(QStringLiteral("outcome"), outcomeName(outcome));
    if (outcome == Outcome::Installed || outcome == Outcome::NotConfirmed)
        fields.insert(QStringLiteral("checked"), installation.checked());
    if (installation.succeeded()) {
        succeed(fields);
        return;
    }
    // A failed transfer is reported as every device action of kvnctl reports it.
    if (outcome == Outcome::Failed && installation.actionRequest() &&
        installation.actionOutcome() != DeviceAction::Succeeded) {
        const CtlInstallFailure failure = CtlInstallFailure::of(
            installation.actionOutcome(), installation.actionRequest(), installation.loginRefused());
        fail(failure.code, failure.text, fields);
        return;
    }
    fail(installation.errorCode(), installation.errorText(), fields);
}
