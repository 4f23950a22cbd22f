/*
 * Takes one device from its first summary to a single outcome. start() reads the summary, decide()
 * weighs it against the image, startAction() sends the image, and startCheck() polls the device
 * until InstallationCheck gives its answer. One summary request object serves both the first read
 * and the polls, so its done signal is connected to one slot at a time. Every path ends in
 * conclude(), which keeps the first outcome, writes the history row where one is due and queues
 * finished().
 */
#include "rollout/deviceinstallation.h"

#include "actions/installaction.h"
#include "actions/installationcheck.h"
#include "actions/installationpolicy.h"
#include "actions/oldinstallaction.h"
#include "device/kvnrequest.h"
#include "fleet/devicestate.h"
#include "fleet/devicesummaryrequest.h"
#include "records/devicehistory.h"

DeviceInstallation::DeviceInstallation(const QString &host,
                                       const DeviceInstallationOptions &options, QObject *parent)
    : QObject(parent),
      m_host(host),
      m_options(options),
      m_summary(std::make_unique<DeviceSummaryRequest>())
{
    // Single shot, and started again only from pollDone(): the interval runs from the end of one
    // read to the start of the next, so a slow device never has two reads under way.
    m_pollTimer.setSingleShot(true);
    m_pollTimer.setInterval(options.pollIntervalMs);
    connect(&m_pollTimer, &QTimer::timeout, this, &DeviceInstallation::poll);
}

DeviceInstallation::~DeviceInstallation()
{
    // m_action is set only once the send gate has agreed, so an object destroyed earlier, or
    // during startCheckOnly(), leaves no row. One destroyed during the version check after a
    // transfer does leave a cancelled row.
    if (m_outcome == Outcome::Running && m_action)
        record(HistoryEntry::cancelled, QString());
}

void DeviceInstallation::record(const char *outcome, const QString &error)
{
    HistoryEntry entry(m_host, QLatin1String(m_historyRollout ? HistoryEntry::rollout
                                                             : HistoryEntry::install));
    entry.details = InstallAction::historyDetails(m_options.image, m_fromVersion);
    entry.rolloutId = m_historyRollout;
    entry.outcome = QLatin1String(outcome);
    entry.error = error;
    // -1 stands for an unknown duration, when neither start method has run.
    entry.durationMs = m_started.isValid() ? m_started.elapsed() : -1;
    DeviceHistory::append(entry);
}

QString DeviceInstallation::versionKey() const
{
    return InstallationPolicy(m_options.image).versionKey();
}

bool DeviceInstallation::succeeded() const
{
    return m_outcome == Outcome::Installed || m_outcome == Outcome::AlreadyInstalled ||
           m_outcome == Outcome::WouldInstall;
}

const KVNRequest *DeviceInstallation::actionRequest() const
{
    return m_action ? m_action->request() : nullptr;
}

void DeviceInstallation::start()
{
    m_started.start();
    connect(m_summary.get(), &DeviceSummaryRequest::done, this, &DeviceInstallation::summaryDone);
    if (!m_summary->start(m_host)) {
        // Cuts off summaryDone(), so that a late signal of this request cannot carry on with a
        // device already concluded as failed.
        disconnect(m_summary.get(), nullptr, this, nullptr);
        conclude(Outcome::Failed, 1, tr("The request could not be sent"));
    }
}

void DeviceInstallation::startCheckOnly()
{
    m_started.start();
    // Without a version to compare with, the check could never succeed, so it ends here instead of
    // running until the time is up.
    if (m_options.image.deviceVersion().isEmpty()) {
        conclude(Outcome::NotConfirmed, 1,
                 tr("The image names no version the device could report"));
        return;
    }
    startCheck();
}

void DeviceInstallation::summaryDone(bool ok)
{
    // poll() uses the same request object again; were this connection kept, each poll would also
    // run the decision and could send the image a second time.
    disconnect(m_summary.get(), &DeviceSummaryRequest::done, this,
               &DeviceInstallation::summaryDone);
    m_address = m_summary->address();
    // The old protocol shows itself through a failed summary, so this one kind of failure goes on
    // to decide() instead of ending the work.
    m_old = !ok && m_summary->isOldProtocol();
    if (!ok && !m_old) {
        // Not a device of the old protocol: one that answers, but with an error, is not
        // sent anything it did not ask for.
        const bool silent =
            m_summary->state() == DeviceState::name(DeviceState::NoResponse);
        conclude(silent ? Outcome::NotAnswering : Outcome::Failed, m_summary->errorCode(),
                 m_summary->errorText());
        return;
    }
    m_fromVersion = m_summary->parameter(versionKey());
    decide();
}

// The order matters: suitability comes before the dry run, so a dry run also reports unsuitable
// and already installed devices, and everything that could send comes after it.
void DeviceInstallation::decide()
{
    const InstallationPolicy policy(m_options.image);
    const InstallationTarget target{m_old, m_summary->parameter(QStringLiteral("swversion")),
                                    m_summary->parameter(QStringLiteral("fwversion"))};
    switch (policy.verdict(target, m_options.force)) {
    case InstallationPolicy::Verdict::Unsuitable:
        conclude(Outcome::Unsuitable, 1, policy.unsuitableText(target));
        return;
    case InstallationPolicy::Verdict::AlreadyInstalled:
        conclude(Outcome::AlreadyInstalled);
        return;
    case InstallationPolicy::Verdict::Install:
        break;
    }
    if (m_old && m_options.requireVersionCheck) {
        conclude(Outcome::Unsuitable, 1,
                 tr("%1 speaks the old protocol: it reports no version to check the "
                    "installation by")
                     .arg(m_host));
        return;
    }
    if (m_options.dryRun) {
        conclude(Outcome::WouldInstall);
        return;
    }
    if (m_old) {
        auto action = std::make_unique<OldInstallAction>();
        action->setImage(m_options.image.path());
        startAction(std::move(action));
        return;
    }
    // The image goes out as it was read when the work began, or not at all.
    if (!m_options.image.isUnchanged()) {
        conclude(Outcome::Failed, 1,
                 tr("The image %1 has changed since it was read").arg(m_options.image.path()));
        return;
    }
    auto action = std::make_unique<InstallAction>();
    action->setImage(m_options.image);
    action->setVersion(m_host, m_summary->parameter(QStringLiteral("swversion")));
    startAction(std::move(action));
}

void DeviceInstallation::startAction(std::unique_ptr<DeviceAction> action)
{
    if (m_sendGate) {
        const QString refusal = m_sendGate();
        if (!refusal.isEmpty()) {
            conclude(Outcome::Failed, 1, refusal);
            return;
        }
    }
    // Set only after the gate has agreed, because the destructor takes a non-null action as the
    // sign that the device was being worked on.
    m_action = std::move(action);
    // The row is this object's, with the outcome of the version check.
    m_action->setWritesHistory(false);
    m_options.settings.applyTo(m_action.get());
    m_action->setDevices({m_host});
    connect(m_action.get(), &DeviceAction::deviceDone, this, &DeviceInstallation::actionDone);
    // Remembered here because the request may hold another error code by the time actionDone()
    // runs; a NotLoggedIn outcome alone cannot tell a refused password from one never given.
    connect(m_action.get(), &DeviceAction::loginFailed, this, [this] {
        m_loginRefused = m_action->request()->errorCode() == KVNRequest::LoginRefused;
    });
    connect(m_action->request(), &KVNRequest::transmitted, this,
            [this](int done, int total) { emit progress(done, total); });
    connect(m_action->request(), &KVNRequest::uploadEnding, this,
            &DeviceInstallation::imageEnding);
    m_action->start();
}

void DeviceInstallation::actionDone(const QString &, DeviceAction::Outcome outcome)
{
    m_actionOutcome = outcome;
    if (outcome != DeviceAction::Succeeded) {
        const KVNRequest *request = m_action->request();
        if (request->errorCode() == KVNRequest::LoginRefused ||
            (m_loginRefused && outcome == DeviceAction::NotLoggedIn)) {
            conclude(Outcome::Failed, KVNRequest::LoginRefused, tr("Login refused"));
        } else if (outcome == DeviceAction::NotLoggedIn) {
            conclude(Outcome::Failed, 1, tr("No password for the session login"));
        } else {
            conclude(Outcome::Failed, request->errorCode(), request->errorText());
        }
        return;
    }
    // Emitted before the check starts or the outcome is set, so a listener can record the accepted
    // image while the device still counts as running.
    emit sendingDone();
    // A device of the old protocol answers no summary to check against.
    if (m_options.checkTimeMs <= 0 || m_old || m_options.image.deviceVersion().isEmpty()) {
        conclude(Outcome::Installed);
        return;
    }
    startCheck();
}

void DeviceInstallation::startCheck()
{
    m_checked = true;
    m_check = std::make_unique<InstallationCheck>();
    m_check->setTimeout(m_options.checkTimeMs);
    connect(m_check.get(), &InstallationCheck::deviceChecked, this,
            &DeviceInstallation::checkDone);
    // From here on the summary's answers go to pollDone(); summaryDone() was disconnected before,
    // or never connected when only the check runs.
    connect(m_summary.get(), &DeviceSummaryRequest::done, this, &DeviceInstallation::pollDone);
    // The watch has to be in place before the first poll, whose answer may already settle it.
    m_check->watch({m_host}, versionKey(), m_options.image.deviceVersion());
    poll();
}

void DeviceInstallation::poll()
{
    // A read that cannot even be sent counts as a failed refresh, so polling goes on until the
    // check gives up.
    if (!m_summary->start(m_host))
        pollDone(false);
}

void DeviceInstallation::pollDone(bool ok)
{
    // Only startCheckOnly() gets here without an address, since it skips the first summary.
    if (m_address.isEmpty())
        m_address = m_summary->address();
    m_check->deviceRefreshed(m_host, !ok, m_summary->parameters());
    // deviceRefreshed() may run checkDone() before it returns; the device is then no longer
    // pending and the timer must stay off.
    if (!m_check->pending().isEmpty())
        m_pollTimer.start();
}

void DeviceInstallation::checkDone(const QString &, bool ok, const QString &text)
{
    // The verdict can also come from the time-out, between two polls or during one. Stopping the
    // timer and disconnecting keeps a late answer from starting the polling again.
    m_pollTimer.stop();
    disconnect(m_summary.get(), &DeviceSummaryRequest::done, this, &DeviceInstallation::pollDone);
    if (ok)
        conclude(Outcome::Installed);
    else
        conclude(Outcome::NotConfirmed, 1, text);
}

void DeviceInstallation::conclude(Outcome outcome, int code, const QString &error)
{
    // The first outcome wins, which keeps the history to one row and finished() to one emission.
    if (m_outcome != Outcome::Running)
        return;
    m_outcome = outcome;
    m_errorCode = code;
    m_errorText = error;
    switch (outcome) {
    case Outcome::Installed:
        record(HistoryEntry::ok, QString());
        break;
    case Outcome::AlreadyInstalled:
    case Outcome::Unsuitable:
        record(HistoryEntry::skipped, error);
        break;
    case Outcome::WouldInstall: // a dry run does nothing to the device
    case Outcome::Running:
        break;
    default:
        record(HistoryEntry::failed, error);
    }
    // Queued, so that even a failure inside start() is reported after start() has returned;
    // RolloutRunner relies on this while it loops over its devices. If the object is deleted
    // first, Qt drops the call.
    QMetaObject::invokeMethod(this, [this] { emit finished(); }, Qt::QueuedConnection);
}
