/*
 * Runs a staged installation stage by stage and records each device's progress, so that a later
 * process can pick it up. A run goes through open(), which takes the lock and loads the record,
 * prepare(), which checks the image and resets devices for another try, and start(). From then on
 * schedule() decides what happens next: the other methods change flags or device states and call
 * it again. The slots connected to each DeviceInstallation store the device's state as its
 * transfer moves on, and end() stores the final state and releases the lock.
 */
#include "rollout/rolloutrunner.h"

#include "records/recordsdatabase.h"
#include "rollout/deviceinstallation.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

using Outcome = DeviceInstallation::Outcome;

namespace {

// How often a run looks whether another process asked it to abort.
constexpr int requestPollMs = 1000;

} // namespace

// The runner keeps a reference to `records`, so the database object must outlive it.
RolloutRunner::RolloutRunner(RecordsDatabase &records, QObject *parent)
    : QObject(parent), m_store(records), m_records(records)
{
    m_pauseTimer.setSingleShot(true);
    connect(&m_pauseTimer, &QTimer::timeout, this, &RolloutRunner::schedule);
    m_requestTimer.setInterval(requestPollMs);
    connect(&m_requestTimer, &QTimer::timeout, this, &RolloutRunner::checkRequests);
}

// The installations are children, deleted by QObject's destructor after this class's members are
// gone. Cutting their signals first keeps them from calling into a runner that is half destroyed.
RolloutRunner::~RolloutRunner()
{
    // Work cut off by the end of the process is left as the records say: a resume reads it.
    for (DeviceInstallation *installation : std::as_const(m_running))
        installation->disconnect(this);
}

// Returns lower-case hex, or an empty array with the reason in `error`. Empty can only mean
// failure, since even an empty file has a digest of 64 characters.
QByteArray RolloutRunner::sha256Of(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = tr("The image %1 cannot be read: %2").arg(path, file.errorString());
        return QByteArray();
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) {
        *error = tr("The image %1 cannot be read: %2").arg(path, file.errorString());
        return QByteArray();
    }
    return hash.result().toHex();
}

// Returns the new id, or 0 with the reason in `error`. The plan is stored only after the image has
// loaded, has named a version and has been hashed; nothing is sent here.
qint64 RolloutRunner::create(RolloutStore &store, RolloutPlan plan, QString *error)
{
    if (plan.hosts.isEmpty()) {
        *error = tr("A staged installation needs at least one device");
        return 0;
    }
    SoftwareImage image;
    if (!image.load(plan.imagePath)) {
        *error = tr("The image %1 cannot be installed: %2").arg(plan.imagePath,
                                                                 image.errorString());
        return 0;
    }
    // A device counts as installed only once it reports the image's version.
    if (image.deviceVersion().isEmpty()) {
        *error = tr("The image %1 is a %2 image: only software and firmware images name the "
                    "version a device reports, which a staged installation checks")
                     .arg(plan.imagePath, image.kindName());
        return 0;
    }
    // Made absolute because a resume may run from another working directory.
    plan.imagePath = QFileInfo(plan.imagePath).absoluteFilePath();
    plan.imageKind = image.kindName();
    plan.imageVersion = image.deviceVersion();
    plan.imageSize = QFileInfo(plan.imagePath).size();
    // prepare() compares the file with this digest before every run, so devices of later stages
    // cannot get another image than the first ones.
    plan.imageSha256 = sha256Of(plan.imagePath, error);
    if (plan.imageSha256.isEmpty())
        return 0;
    // A plan without a usable limit takes the whole batch at once.
    if (plan.parallel <= 0)
        plan.parallel = plan.batch;
    const qint64 id = store.create(plan);
    if (id == 0)
        *error = store.errorString();
    return id;
}

namespace {

// One lock file per installation, beside the database: processes that use the same folder meet at
// the same file, while installations with different ids do not block each other.
QString lockPath(const RecordsDatabase &records, qint64 id)
{
    return records.directory() + QStringLiteral("/rollout-%1.lock").arg(id);
}

} // namespace

// Finds out by taking the lock and giving it back, so for a moment this process holds it itself.
// Only a lock held by someone else counts as running; any other error, such as a folder that
// cannot be written, gives false.
bool RolloutRunner::runningElsewhere(const RecordsDatabase &records, qint64 id)
{
    QLockFile lock(lockPath(records, id));
    // With 0 a lock never becomes stale by age. Otherwise QLockFile's default of 30 seconds could
    // let a long run that is still alive lose its lock.
    lock.setStaleLockTime(0);
    if (lock.tryLock(0)) {
        lock.unlock();
        return false;
    }
    return lock.error() == QLockFile::LockFailedError;
}

// The lock comes before the load, so the record read here cannot be changed by another run in
// between. On false the reason is in m_error.
bool RolloutRunner::open(qint64 id)
{
    const QString lockPath = ::lockPath(m_records, id);
    m_lock = std::make_unique<QLockFile>(lockPath);
    // Held for as long as the run lasts; a lock left by a process that died is taken over.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        qint64 pid = 0;
        QString host;
        QString application;
        m_lock->getLockInfo(&pid, &host, &application);
        m_error = m_lock->error() == QLockFile::LockFailedError
                      ? tr("The staged installation %1 is being run by another process (%2 on "
                           "%3)")
                            .arg(id)
                            .arg(pid)
                            .arg(host)
                      : tr("The staged installation %1 cannot be locked (%2)").arg(id).arg(
                            lockPath);
        m_lock.reset();
        return false;
    }
    if (!m_store.load(id, &m_record)) {
        m_error = m_store.errorString();
        return false;
    }
    if (!m_record.unfinished()) {
        m_error = tr("The staged installation %1 is %2: there is nothing to resume")
                      .arg(id)
                      .arg(RolloutRecord::stateText(m_record.state));
        return false;
    }
    return true;
}

// Call it after open() and before start(). It fails without sending anything when the image is
// missing or changed, or when the store cannot be written.
bool RolloutRunner::prepare()
{
    const RolloutPlan &plan = m_record.plan;
    QString error;
    const QByteArray digest = sha256Of(plan.imagePath, &error);
    if (digest.isEmpty()) {
        m_error = tr("The staged installation %1 cannot go on: %2").arg(m_record.id).arg(error);
        return false;
    }
    if (digest != plan.imageSha256) {
        m_error = tr("The image %1 has changed since the staged installation %2 began (its "
                     "SHA-256 was %3, it is %4 now): it is not resumed")
                      .arg(plan.imagePath)
                      .arg(m_record.id)
                      .arg(QString::fromLatin1(plan.imageSha256), QString::fromLatin1(digest));
        return false;
    }
    if (!m_image.load(plan.imagePath) || m_image.deviceVersion() != plan.imageVersion) {
        m_error = tr("The image %1 cannot be installed: %2")
                      .arg(plan.imagePath, m_image.errorString());
        return false;
    }
    for (RolloutDevice &device : m_record.devices) {
        // Noted before this run adds attempts of its own; deviceFinished() uses it to tell a
        // device this installation updated from one that had the version all along.
        m_triedBefore.insert(device.position, device.attempts > 0);
        // A device that never accepted the whole image is tried again on every resume. One that
        // accepted it but failed afterwards is tried again only when m_retryFailed is set. Devices
        // in "waiting" keep their state, which makes startDevice() only check them.
        const bool retry = device.state == RolloutDevice::failed &&
                           (device.uploads == 0 || m_retryFailed);
        if (device.state == RolloutDevice::sending || retry) {
            // Read first when it runs again: the image may have arrived.
            device.state = RolloutDevice::pending;
            device.reason.clear();
            if (!save(device.position))
                return false;
        }
    }
    // An abort request left over from before would otherwise end this run at its first look, a
    // second after the start.
    if (!m_store.clearRequest(m_record.id)) {
        m_error = m_store.errorString();
        return false;
    }
    return true;
}

void RolloutRunner::start()
{
    m_requestTimer.start();
    setState(RolloutRecord::running);
    // Failures left from an earlier run that are not tried again still count.
    halt(overBudgetReason());
    schedule();
}

// A failed write leaves its error in m_error but does not stop the run; the state in memory is
// changed and signalled all the same.
void RolloutRunner::setState(const QString &state, const QString &reason)
{
    m_record.state = state;
    m_record.reason = reason;
    if (!m_store.setState(m_record.id, state, reason))
        m_error = m_store.errorString();
    emit stateChanged(state);
}

bool RolloutRunner::save(int position)
{
    // The position is used as the index into the list, so the devices must stay ordered by
    // position without gaps.
    if (m_store.saveDevice(m_record.id, m_record.devices[position]))
        return true;
    m_error = m_store.errorString();
    return false;
}

// The stage of the first unsettled device, or -1 when all are settled. Devices at work are
// unsettled too, so a stage stays current until its last device is done.
int RolloutRunner::currentStage() const
{
    for (const RolloutDevice &device : m_record.devices) {
        if (!device.settled())
            return device.stage;
    }
    return -1;
}

// Can be called at any time: it returns at once while the run is paused, waiting or over, and
// devices already at work are not started twice. finished() of an installation is queued, so no
// device ends while the loop below runs.
void RolloutRunner::schedule()
{
    if (m_ended || m_paused || m_waitingForGoAhead || m_pauseTimer.isActive())
        return;
    // A halt starts nothing more but lets the devices at work finish; the run ends when the last
    // of them calls back here.
    if (!m_haltReason.isEmpty()) {
        if (m_running.isEmpty())
            end(RolloutRecord::halted, m_haltReason);
        return;
    }
    const int stage = currentStage();
    if (stage < 0) {
        if (m_running.isEmpty()) {
            end(RolloutRecord::finished,
                tr("%1 installed, %2 skipped, %3 failed")
                    .arg(m_record.count(RolloutDevice::installed))
                    .arg(m_record.count(RolloutDevice::skipped))
                    .arg(m_record.count(RolloutDevice::failed)));
        }
        return;
    }
    if (stage != m_stage) {
        // The stage before is over only when none of its devices is still at work.
        if (!m_running.isEmpty())
            return;
        nextStage(stage);
        // nextStage() may have begun a pause or asked for the go-ahead instead; goAhead() or the
        // timer comes back here later.
        if (m_stage != stage)
            return;
    }
    for (const RolloutDevice &device : std::as_const(m_record.devices)) {
        // A limit below 1 counts as 1, since otherwise no device would ever start.
        if (m_running.size() >= qMax(1, m_record.plan.parallel))
            break;
        if (device.stage == stage && !device.settled() && !m_running.contains(device.position))
            startDevice(device.position);
    }
}

void RolloutRunner::nextStage(int stage)
{
    // Between two stages of this run: the plan's pause, or the user's go-ahead.
    if (m_stage >= 0) {
        if (m_record.plan.confirm) {
            m_waitingForGoAhead = true;
            m_stage = -1 - stage; // remembered, not started
            setState(RolloutRecord::waitingForGoAhead);
            emit goAheadNeeded(stage);
            return;
        }
        if (m_record.plan.pauseSeconds > 0 && m_stage != -1 - stage) {
            // The coming stage is kept as a negative number: stage 2 becomes -3. When the timer
            // fires, schedule() still sees a difference and calls this method again, and the
            // negative value now leads past the pause to the start of the stage.
            m_stage = -1 - stage;
            m_pauseTimer.start(m_record.plan.pauseSeconds * 1000);
            return;
        }
    }
    m_stage = stage;
    emit stageStarted(stage);
}

void RolloutRunner::goAhead()
{
    if (!m_waitingForGoAhead)
        return;
    m_waitingForGoAhead = false;
    // Undoes the encoding of nextStage(): -3 gives stage 2 again.
    const int stage = -1 - m_stage;
    m_stage = stage;
    setState(RolloutRecord::running);
    emit stageStarted(stage);
    schedule();
}

// Devices at work go on to their end and are recorded as usual; only new starts are held back.
void RolloutRunner::pause()
{
    if (m_ended || m_paused)
        return;
    m_paused = true;
    setState(RolloutRecord::paused);
}

void RolloutRunner::resume()
{
    if (m_ended || !m_paused)
        return;
    m_paused = false;
    // A pause may have covered a wait for the go-ahead. That wait still holds, so its state is put
    // back and schedule() returns without starting anything.
    setState(m_waitingForGoAhead ? RolloutRecord::waitingForGoAhead : RolloutRecord::running);
    schedule();
}

void RolloutRunner::startDevice(int position)
{
    RolloutDevice &device = m_record.devices[position];
    DeviceInstallationOptions options;
    options.image = m_image;
    options.settings = m_settings;
    // Seconds to milliseconds: the default of 600 gives 600000.
    options.checkTimeMs = m_record.plan.checkSeconds * 1000;
    options.pollIntervalMs = m_pollIntervalMs;
    options.requireVersionCheck = true;
    auto *installation = new DeviceInstallation(device.host, options, this);
    // Entered before the start, because recordSending() looks the installation up here and
    // schedule() counts the entries against the limit.
    m_running.insert(position, installation);
    installation->setHistoryRollout(m_record.id);
    installation->setSendGate([this, position] { return recordSending(position); });
    connect(installation, &DeviceInstallation::imageEnding, this,
            [this, position] { recordSent(position); });
    connect(installation, &DeviceInstallation::sendingDone, this,
            [this, position] { recordTaken(position); });
    connect(installation, &DeviceInstallation::progress, this,
            [this, position](qint64 done, qint64 total) {
                emit deviceProgress(position, done, total);
            });
    connect(installation, &DeviceInstallation::finished, this,
            [this, position] { deviceFinished(position); });
    // Set once, so a resumed device keeps the time its work first began.
    if (!device.started.isValid())
        device.started = QDateTime::currentDateTimeUtc();
    if (device.state == RolloutDevice::waiting) {
        // The image's end left in an earlier run: only its version is awaited.
        m_awaitedOnly.insert(position);
        installation->startCheckOnly();
    } else {
        installation->start();
    }
    emit deviceChanged(position);
}

// The send gate: runs after the device was read and before the image goes out. An empty text lets
// it go. If the state cannot be stored, the text stops this transfer and the halt stops new
// devices, since a resume could not know what was sent.
QString RolloutRunner::recordSending(int position)
{
    RolloutDevice &device = m_record.devices[position];
    device.state = RolloutDevice::sending;
    device.fromVersion = m_running.value(position)->fromVersion();
    // Counted only when an image is about to go out, so a device that did not answer or did not
    // suit adds no attempt.
    ++device.attempts;
    if (!save(position)) {
        const QString reason = tr("The state could not be recorded: %1").arg(m_error);
        halt(reason);
        return reason;
    }
    emit deviceChanged(position);
    return QString();
}

void RolloutRunner::recordSent(int position)
{
    // From here on the device may install the image even if this process dies before its
    // answer: a resume waits for its version instead of sending the image again. (If the
    // last bytes never left, that wait fails, and the next resume sends it again.)
    RolloutDevice &device = m_record.devices[position];
    device.state = RolloutDevice::waiting;
    if (!save(position))
        halt(tr("The state could not be recorded: %1").arg(m_error));
    emit deviceChanged(position);
}

void RolloutRunner::recordTaken(int position)
{
    RolloutDevice &device = m_record.devices[position];
    device.state = RolloutDevice::waiting;
    // Counts accepted images only. recordSent() leaves the number alone, which is how "waiting"
    // with 0 uploads comes to mean that the device's answer was never seen.
    ++device.uploads;
    if (!save(position))
        halt(tr("The state could not be recorded: %1").arg(m_error));
    emit deviceChanged(position);
}

void RolloutRunner::deviceFinished(int position)
{
    DeviceInstallation *installation = m_running.take(position);
    installation->deleteLater();
    RolloutDevice &device = m_record.devices[position];
    const Outcome outcome = installation->outcome();
    // Removing the mark limits this to one round: if the device goes back to pending below, the
    // next try is a full installation whose failure counts.
    const bool awaitedOnly = m_awaitedOnly.remove(position);
    if (outcome == Outcome::Installed) {
        device.state = RolloutDevice::installed;
        device.reason.clear();
    } else if (outcome == Outcome::AlreadyInstalled) {
        // Worked on before: the image this installation sent is what it runs now.
        const bool ours = m_triedBefore.value(position) || device.attempts > 0;
        device.state = ours ? RolloutDevice::installed : RolloutDevice::skipped;
        device.reason = ours ? tr("Reports %1 after an earlier attempt").arg(m_image.deviceVersion())
                             : tr("Already runs %1").arg(m_image.deviceVersion());
        if (device.fromVersion.isEmpty())
            device.fromVersion = installation->fromVersion();
    } else if (awaitedOnly && device.uploads == 0) {
        // The earlier run died before the device accepted the image, and it never came up
        // with the version: it did not get the image whole. It is sent the image now.
        device.state = RolloutDevice::pending;
        device.reason = installation->errorText();
    } else {
        device.state = RolloutDevice::failed;
        device.reason = installation->errorText();
    }
    if (!save(position))
        halt(tr("The state could not be recorded: %1").arg(m_error));
    emit deviceChanged(position);
    // The budget is worked out only after the device's own state is set, as overBudgetReason()
    // counts the states in the record.
    if (device.state == RolloutDevice::failed)
        halt(overBudgetReason());
    schedule();
}

QString RolloutRunner::overBudgetReason() const
{
    const RolloutPlan &plan = m_record.plan;
    const int canaries = plan.canaryCount();
    int failures = 0;
    for (const RolloutDevice &device : m_record.devices) {
        if (device.state != RolloutDevice::failed)
            continue;
        // One failed canary is enough, whatever the budget says; the failures counted below are
        // those after the canaries.
        if (device.position < canaries)
            return tr("The canary %1 failed: %2").arg(device.host, device.reason);
        ++failures;
    }
    // Reaching the budget is still allowed: with 2 allowed, the third failure halts the run.
    if (failures > plan.allowedFailures()) {
        return tr("%n device(s) failed, more than the failure budget of %1 allows (%2)", nullptr,
                  failures)
            .arg(plan.budgetText())
            .arg(plan.allowedFailures());
    }
    return QString();
}

// Lets the devices at work finish. The two flags are cleared because schedule() would return early
// on either and never reach the end of a halted run.
void RolloutRunner::stop(const QString &reason)
{
    halt(reason);
    m_paused = false;
    m_waitingForGoAhead = false;
    schedule();
}

void RolloutRunner::halt(const QString &reason)
{
    // Keeps the first reason; later ones are often only its consequences. Nothing stops here:
    // schedule() acts on the text.
    if (m_haltReason.isEmpty())
        m_haltReason = reason;
}

// Unlike stop(), it does not wait: installations at work are deleted, and those with an action
// begun note themselves as cancelled in the history. The final state cannot be resumed.
void RolloutRunner::abort()
{
    if (m_ended)
        return;
    // A copy of the keys, since the loop takes entries out of the map.
    const QList<int> running = m_running.keys();
    for (int position : running) {
        DeviceInstallation *installation = m_running.take(position);
        installation->disconnect(this);
        delete installation;
    }
    // Also the devices a killed run left at work: nothing would move them on later.
    for (RolloutDevice &device : m_record.devices) {
        const int position = device.position;
        // In "sending" the end of the image had not left, so the device goes back to pending. In
        // "waiting" it may have the whole image, so it is marked failed instead of untouched.
        if (device.state == RolloutDevice::sending) {
            device.state = RolloutDevice::pending;
            device.reason = tr("Cut off by the abort");
        } else if (device.state == RolloutDevice::waiting) {
            device.state = RolloutDevice::failed;
            device.reason = tr("Aborted before the device reported the image's version");
        } else {
            continue;
        }
        save(position);
        emit deviceChanged(position);
    }
    end(RolloutRecord::aborted, tr("Aborted"));
}

// The request comes through the store because the process asking for the abort may be another one
// than this.
void RolloutRunner::checkRequests()
{
    if (m_store.abortRequested(m_record.id))
        abort();
}

void RolloutRunner::end(const QString &state, const QString &reason)
{
    if (m_ended)
        return;
    // Set before any signal goes out, so a slot that calls back into schedule(), pause() or
    // abort() finds the run over.
    m_ended = true;
    m_requestTimer.stop();
    m_pauseTimer.stop();
    setState(state, reason);
    // Released only after the final state was written, so a process that takes the lock next does
    // not read a record still marked as running.
    m_lock.reset();
    emit finished();
}
