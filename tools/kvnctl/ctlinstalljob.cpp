/*
 * Carries one device through an installation: summary, decision, upload and, if wanted, a check
 * that the new version is reported. start() leads to summaryDone() and decide(), which concludes
 * at once or starts an action; actionDone() then concludes or goes to startCheck(), after which
 * poll() and pollDone() alternate until checked() is called. m_summary serves both the first
 * question and the polls, so its done signal must be connected to one handler at a time. Results
 * gather in m_fields, and record() keeps the history to at most one row per job.
 */
#include "ctlinstalljob.h"

#include "ctlinstallfailure.h"
#include "ctlsummaryrequest.h"

#include "actions/installaction.h"
#include "actions/installationcheck.h"
#include "actions/installationpolicy.h"
#include "actions/oldinstallaction.h"
#include "device/kvnrequest.h"
#include "records/devicehistory.h"

CtlInstallJob::CtlInstallJob(const QString &host, const CtlInstallOptions &options, QObject *parent)
    : CtlJob(host, parent), m_options(options), m_summary(std::make_unique<CtlSummaryRequest>())
{
    // Single shot, so the next poll is timed from the last answer and a slow device does not have
    // two requests under way.
    m_pollTimer.setSingleShot(true);
    m_pollTimer.setInterval(options.pollIntervalMs);
    connect(&m_pollTimer, &QTimer::timeout, this, &CtlInstallJob::poll);
}

// A job cut off while the device had its work begun (--max-time, a signal) was cancelled.
CtlInstallJob::~CtlInstallJob()
{
    // Without an action the device was at most asked for its summary, so no row is written; after
    // a recorded outcome record() does nothing.
    if (m_action)
        record(HistoryEntry::cancelled);
}

void CtlInstallJob::record(const char *outcome, const QString &error)
{
    if (m_recorded)
        return;
    m_recorded = true;
    HistoryEntry entry(host(), QLatin1String(HistoryEntry::install));
    // Failures before an action exists, such as a device that does not answer, take the details
    // from the image and the "from" field, which is empty if no summary came.
    entry.details = m_action ? m_action->historyEntry(host()).details
                             : InstallAction::historyDetails(
                                   m_options.image, m_fields.value(QStringLiteral("from")).toString());
    entry.outcome = QLatin1String(outcome);
    entry.error = error;
    entry.durationMs = m_started.elapsed();
    DeviceHistory::append(entry);
}

QString CtlInstallJob::versionKey() const
{
    return InstallationPolicy(m_options.image).versionKey();
}

void CtlInstallJob::start()
{
    m_started.start();
    const QString version = m_options.image.deviceVersion();
    m_fields.insert(QStringLiteral("to"),
                    version.isEmpty() ? m_options.image.versionText() : version);
    m_fields.insert(QStringLiteral("kind"), m_options.image.kindName());
    connect(m_summary.get(), &CtlSummaryRequest::done, this, &CtlInstallJob::summaryDone);
    if (!m_summary->start(host()))
        fail(1, tr("The request could not be sent"));
}

void CtlInstallJob::summaryDone(bool ok)
{
    // The later polls use the same request; if this stayed connected, their answers would run
    // decide() again and could start a second installation.
    disconnect(m_summary.get(), &CtlSummaryRequest::done, this, &CtlInstallJob::summaryDone);
    m_fields.insert(QStringLiteral("address"), m_summary->address());
    m_old = !ok && m_summary->isOldProtocol();
    if (!ok && !m_old) {
        // Not a device of the old protocol: one that answers, but with an error, is not
        // sent anything it did not ask for.
        m_fields.insert(QStringLiteral("outcome"),
                        m_summary->state() == QLatin1String("no response")
                            ? QStringLiteral("not answering")
                            : QStringLiteral("failed"));
        record(HistoryEntry::failed, m_summary->errorText());
        fail(m_summary->errorCode(), m_summary->errorText(), m_fields);
        return;
    }
    m_fields.insert(QStringLiteral("protocol"),
                    m_old ? QStringLiteral("old") : QStringLiteral("current"));
    m_fields.insert(QStringLiteral("from"), m_summary->parameter(versionKey()));
    decide();
}

void CtlInstallJob::conclude(const QString &outcome, bool ok, const QString &error)
{
    // "would install" falls through to the last test, which a dry run does not meet, so it leaves
    // no row. "not confirmed" is recorded as failed although the upload itself succeeded.
    m_fields.insert(QStringLiteral("outcome"), outcome);
    // A dry run does nothing to the device; a device left alone is skipped.
    if (outcome == QLatin1String("installed"))
        record(HistoryEntry::ok);
    else if (outcome == QLatin1String("already installed") ||
             outcome == QLatin1String("unsuitable"))
        record(HistoryEntry::skipped, error);
    else if (!m_options.dryRun)
        record(HistoryEntry::failed, error);
    if (ok)
        succeed(m_fields);
    else
        fail(1, error, m_fields);
}

void CtlInstallJob::decide()
{
    const InstallationPolicy policy(m_options.image);
    const InstallationTarget target{m_old, m_summary->parameter(QStringLiteral("swversion")),
                                    m_summary->parameter(QStringLiteral("fwversion"))};
    switch (policy.verdict(target, m_options.force)) {
    case InstallationPolicy::Verdict::Unsuitable:
        conclude(QStringLiteral("unsuitable"), false, policy.unsuitableText(target));
        return;
    case InstallationPolicy::Verdict::AlreadyInstalled:
        conclude(QStringLiteral("already installed"), true);
        return;
    case InstallationPolicy::Verdict::Install:
        break;
    }
    // Tested after the verdict, so a dry run also reports unsuitable devices and those that
    // already have the version.
    if (m_options.dryRun) {
        conclude(QStringLiteral("would install"), true);
        return;
    }
    if (m_old) {
        auto action = std::make_unique<OldInstallAction>();
        action->setImage(m_options.image.path());
        // Stored before it starts, because actionDone(), record() and the destructor all reach the
        // action through m_action.
        m_action = std::move(action);
        startAction(m_action.get());
        return;
    }
    // The image goes out as it was read when the run began, or not at all.
    if (!m_options.image.isUnchanged()) {
        conclude(QStringLiteral("failed"), false,
                 tr("The image %1 has changed since it was read").arg(m_options.image.path()));
        return;
    }
    auto action = std::make_unique<InstallAction>();
    action->setImage(m_options.image);
    action->setVersion(host(), m_summary->parameter(QStringLiteral("swversion")));
    action->setInstalledVersion(host(), m_summary->parameter(versionKey()));
    m_action = std::move(action);
    startAction(m_action.get());
}

void CtlInstallJob::startAction(DeviceAction *action)
{
    m_options.settings.applyTo(action);
    action->setDevices({host()});
    // record() writes the job's own row; one from the action would be a second for the same
    // installation.
    action->setWritesHistory(false);
    connect(action, &DeviceAction::deviceDone, this, &CtlInstallJob::actionDone);
    // Noted while the request still holds the refusal, for CtlInstallFailure::of() to use when the
    // action is done. A later login failure for another reason sets the flag back to false.
    connect(action, &DeviceAction::loginFailed, this, [this, action] {
        m_loginRefused = action->request()->errorCode() == KVNRequest::LoginRefused;
    });
    connect(action->request(), &KVNRequest::transmitted, this,
            [this](int done, int total) { emit progress(done, total); });
    action->start();
}

void CtlInstallJob::actionDone(const QString &, DeviceAction::Outcome outcome)
{
    if (outcome != DeviceAction::Succeeded) {
        // conclude() would end the job with code 1, so this path records and fails on its own to
        // keep the failure's code.
        const CtlInstallFailure failure =
            CtlInstallFailure::of(outcome, m_action->request(), m_loginRefused);
        m_fields.insert(QStringLiteral("outcome"), QStringLiteral("failed"));
        record(HistoryEntry::failed, failure.text);
        fail(failure.code, failure.text, m_fields);
        return;
    }
    // A device of the old protocol answers no summary to check against.
    if (m_options.checkTimeMs <= 0 || m_old || m_options.image.deviceVersion().isEmpty()) {
        // Marks a success that rests on the action alone; checked() sets true when the check has
        // given its verdict.
        m_fields.insert(QStringLiteral("checked"), false);
        conclude(QStringLiteral("installed"), true);
        return;
    }
    // The check only waits for the device: the next devices' uploads need not wait for it.
    emit sendingDone();
    startCheck();
}

void CtlInstallJob::startCheck()
{
    // The check must exist and watch the host before the first poll, since poll() calls pollDone()
    // directly when the request cannot be sent.
    m_check = std::make_unique<InstallationCheck>();
    m_check->setTimeout(m_options.checkTimeMs);
    connect(m_check.get(), &InstallationCheck::deviceChecked, this, &CtlInstallJob::checked);
    connect(m_summary.get(), &CtlSummaryRequest::done, this, &CtlInstallJob::pollDone);
    m_check->watch({host()}, versionKey(), m_options.image.deviceVersion());
    poll();
}

void CtlInstallJob::poll()
{
    if (!m_summary->start(host()))
        pollDone(false);
}

void CtlInstallJob::pollDone(bool ok)
{
    m_check->deviceRefreshed(host(), !ok, m_summary->parameters());
    // A host still pending is asked again after the interval; once the check has its verdict the
    // timer is not started again.
    if (!m_check->pending().isEmpty())
        m_pollTimer.start();
}

void CtlInstallJob::checked(const QString &, bool ok, const QString &text)
{
    // A verdict can come while a poll is waiting or under way, so both ways back into pollDone()
    // are closed before the job ends.
    m_pollTimer.stop();
    disconnect(m_summary.get(), &CtlSummaryRequest::done, this, &CtlInstallJob::pollDone);
    m_fields.insert(QStringLiteral("checked"), true);
    if (ok)
        conclude(QStringLiteral("installed"), true);
    else
        conclude(QStringLiteral("not confirmed"), false, text);
}
