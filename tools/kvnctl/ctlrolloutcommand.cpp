/*
 * Reads one of five actions from the command line and carries it out on staged installations kept
 * in a local database. configure() checks the arguments, fills m_plan or m_id and opens m_records;
 * run() relies on that and reports a database that did not open. Start creates a record and then
 * goes the same way as resume, through a RolloutRunner whose signals drive the output. Those two,
 * and an abort that has to wait, end from a signal handler that holds the context by reference, so
 * the context must outlive run().
 */
#include "ctlrolloutcommand.h"

#include "ctlcontext.h"
#include "ctloutput.h"

#include "actions/installsettings.h"
#include "records/historyentry.h"
#include "rollout/rolloutrunner.h"
#include "rollout/rolloutstore.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QTimer>

#include <iostream>
#include <string>
#include <unistd.h>

namespace {

const QString canaryOption = QStringLiteral("canary");
const QString batchOption = QStringLiteral("batch");
const QString maxFailuresOption = QStringLiteral("max-failures");
const QString pauseOption = QStringLiteral("pause");
const QString confirmOption = QStringLiteral("confirm");
const QString checkTimeOption = QStringLiteral("check-time");
const QString retryFailedOption = QStringLiteral("retry-failed");

constexpr int maximumDevicesPerStage = 10000;
// Seven days, 604800 seconds, which fits the int that readNumber() works with.
constexpr int maximumPauseSeconds = 7 * 24 * 60 * 60;
constexpr int maximumCheckSeconds = 24 * 60 * 60;
// How long abort waits for the process that runs the installation to stop it.
constexpr int abortWaitMs = 30 * 1000;

// Accepts a whole number within both limits, inclusive. Empty text, trailing letters and numbers
// too large for an int fail in toInt(). *value is written only on success, so a default already in
// it survives a failed read.
bool readNumber(const QString &text, int lowest, int highest, int *value)
{
    bool ok = false;
    const int number = text.toInt(&ok);
    if (!ok || number < lowest || number > highest)
        return false;
    *value = number;
    return true;
}

} // namespace

CtlRolloutCommand::CtlRolloutCommand(QObject *parent) : CtlCommand(parent) {}

CtlRolloutCommand::~CtlRolloutCommand() = default;

QString CtlRolloutCommand::synopsis() const
{
    return QStringLiteral("start IMAGE HOST... | resume ID | abort ID | status [ID] | list");
}

QString CtlRolloutCommand::description() const
{
    return tr("Installs an image in stages (canaries first, then batches) that halt on "
              "failures and can be resumed after an interruption.");
}

void CtlRolloutCommand::addOptions(QCommandLineParser &parser)
{
    addDatabaseOption(parser);
    parser.addOption({canaryOption,
                      tr("How many devices go first, alone in their stage (default %1).")
                          .arg(RolloutPlan::defaultCanary),
                      tr("count")});
    parser.addOption({batchOption,
                      tr("How many devices each later stage takes (default %1).")
                          .arg(RolloutPlan::defaultBatch),
                      tr("count")});
    parser.addOption({maxFailuresOption,
                      tr("How many devices after the canaries may fail before the installation "
                         "halts: a count, or a percentage such as 10% (default %1%).")
                          .arg(RolloutPlan::defaultFailurePercent),
                      tr("count")});
    parser.addOption({pauseOption, tr("Seconds to wait between stages."), tr("seconds")});
    parser.addOption({confirmOption, tr("Ask on the terminal before each stage after the first.")});
    parser.addOption({checkTimeOption,
                      tr("Wait up to <seconds> for each device to report the new version "
                         "(default: the manager's setting, 600)."),
                      tr("seconds")});
    parser.addOption({retryFailedOption,
                      tr("On resume, send the image again also to devices that took it and "
                         "failed afterwards.")});
}

bool CtlRolloutCommand::configure(const QCommandLineParser &parser, QStringList positional,
                                  CtlContext &context, QString *error)
{
    // Without arguments the action is an empty string, which is not in the table, so it gets the
    // same message as an unknown word.
    const QString action = positional.isEmpty() ? QString() : positional.takeFirst();
    static const QHash<QString, Action> actions = {
        {QStringLiteral("start"), Start},   {QStringLiteral("resume"), Resume},
        {QStringLiteral("abort"), Abort},   {QStringLiteral("status"), Status},
        {QStringLiteral("list"), List},
    };
    if (!actions.contains(action)) {
        *error = tr("rollout needs start, resume, abort, status or list");
        return false;
    }
    m_action = actions.value(action);
    // These options shape a new plan. Resume works from the recorded plan, so accepting them there
    // would suggest a change that does not happen.
    const bool planOptions = parser.isSet(canaryOption) || parser.isSet(batchOption) ||
                             parser.isSet(maxFailuresOption) || parser.isSet(pauseOption) ||
                             parser.isSet(confirmOption) || parser.isSet(checkTimeOption);
    if (m_action != Start && planOptions) {
        *error = tr("the plan's options go with rollout start only");
        return false;
    }
    m_retryFailed = parser.isSet(retryFailedOption);
    if (m_retryFailed && m_action != Resume) {
        *error = tr("--retry-failed goes with rollout resume only");
        return false;
    }
    if (m_action == Start) {
        if (positional.isEmpty()) {
            *error = tr("rollout start needs an image file");
            return false;
        }
        // The image has to be taken off the list first, because everything left in it is then
        // added as a host.
        m_plan.imagePath = positional.takeFirst();
        if (!context.addHosts(positional, error) || !readPlan(parser, error))
            return false;
        // Copied after addHosts(), so the plan holds the context's whole host list and not just
        // the positional arguments.
        m_plan.hosts = context.hosts;
        m_plan.parallel = context.parallel;
    } else if (m_action == List) {
        if (!positional.isEmpty() || !context.hosts.isEmpty()) {
            *error = tr("rollout list takes no arguments");
            return false;
        }
    } else if (!readId(positional, error)) {
        return false;
    }
    // Set for every action once its arguments are accepted, since recordsDirectory() hands this
    // folder out.
    m_directory = databaseFolder(parser);
    const QString &directory = m_directory;
    // Reached here, the arguments are right: a database that cannot be opened is a failure
    // of the run, told by run().
    if (m_records.open(directory) && m_action == Resume) {
        // Its devices need their passwords like devices given on the command line.
        RolloutRecord record;
        if (RolloutStore(m_records).load(m_id, &record))
            context.addHosts(record.plan.hosts, error);
        // configure() succeeds from here on, so no text may stay behind in *error. A number that
        // cannot be loaded is met again when runRollout() opens it, and is reported there.
        error->clear();
    }
    return true;
}

// Options that are not given leave the plan's own defaults in place, except for the check time,
// which starts from the manager's setting. The first bad option ends the reading, with earlier
// ones already stored in m_plan.
bool CtlRolloutCommand::readPlan(const QCommandLineParser &parser, QString *error)
{
    // Zero is allowed here, while a batch needs at least one device.
    if (parser.isSet(canaryOption) &&
        !readNumber(parser.value(canaryOption), 0, maximumDevicesPerStage, &m_plan.canary)) {
        *error = tr("--canary takes a number from 0 to %1").arg(maximumDevicesPerStage);
        return false;
    }
    if (parser.isSet(batchOption) &&
        !readNumber(parser.value(batchOption), 1, maximumDevicesPerStage, &m_plan.batch)) {
        *error = tr("--batch takes a number from 1 to %1").arg(maximumDevicesPerStage);
        return false;
    }
    if (parser.isSet(maxFailuresOption)) {
        // A trailing percent sign selects the unit and is cut off before the number is read. A
        // lone "%" leaves nothing to read and is refused.
        QString budget = parser.value(maxFailuresOption);
        const bool percent = budget.endsWith(QLatin1Char('%'));
        if (percent)
            budget.chop(1);
        int value = 0;
        if (!readNumber(budget, 0, percent ? 100 : maximumDevicesPerStage, &value)) {
            *error = tr("--max-failures takes a count, or a percentage from 0% to 100%");
            return false;
        }
        // Only one of the two limits is in force, and -1 marks the count as unused. "10%" gives
        // maxFailures -1 and maxFailuresPercent 10; "5" gives 5 and 0.
        m_plan.maxFailures = percent ? -1 : value;
        m_plan.maxFailuresPercent = percent ? value : 0;
    }
    // The test is whether the options are given, not their values, so even --pause 0 clashes with
    // --confirm.
    if (parser.isSet(pauseOption) && parser.isSet(confirmOption)) {
        *error = tr("--pause and --confirm exclude each other");
        return false;
    }
    if (parser.isSet(pauseOption) &&
        !readNumber(parser.value(pauseOption), 0, maximumPauseSeconds, &m_plan.pauseSeconds)) {
        *error = tr("--pause takes seconds from 0 to %1").arg(maximumPauseSeconds);
        return false;
    }
    m_plan.confirm = parser.isSet(confirmOption);
    // askGoAhead() reads the answer from standard input, so without a terminal the run would stop
    // at the first question. Checking now refuses the command before anything is recorded.
    if (m_plan.confirm && (::isatty(STDIN_FILENO) != 1 || ::isatty(STDERR_FILENO) != 1)) {
        *error = tr("--confirm asks on a terminal, and there is none");
        return false;
    }
    // The setting is in milliseconds and the plan in seconds: 600000 becomes 600, and a remainder
    // is dropped. It must be assigned before the option is read, which overwrites it when given.
    m_plan.checkSeconds = InstallSettings().checkTimeMs() / 1000;
    if (parser.isSet(checkTimeOption) &&
        !readNumber(parser.value(checkTimeOption), 1, maximumCheckSeconds, &m_plan.checkSeconds)) {
        *error = tr("--check-time takes seconds from 1 to %1").arg(maximumCheckSeconds);
        return false;
    }
    return true;
}

// Takes exactly one positive number. With no argument or more than one, ok stays false and the
// same message is given as for text that is not a number.
bool CtlRolloutCommand::readId(const QStringList &positional, QString *error)
{
    // m_id stays 0 here, and run() replaces it with the newest installation's number.
    if (positional.isEmpty() && m_action == Status)
        return true; // the newest
    bool ok = false;
    if (positional.size() == 1)
        m_id = positional.first().toLongLong(&ok);
    if (!ok || m_id <= 0) {
        *error = tr("rollout %1 needs the number of one staged installation")
                     .arg(m_action == Resume  ? QStringLiteral("resume")
                          : m_action == Abort ? QStringLiteral("abort")
                                              : QStringLiteral("status"));
        return false;
    }
    return true;
}

QList<CtlColumn> CtlRolloutCommand::columns() const
{
    // Each key names a field that printList() puts into its rows, so a renamed key has to change
    // in both places.
    if (m_action == List) {
        return {{QStringLiteral("rollout"), tr("ID")},
                {QStringLiteral("state"), tr("STATE")},
                {QStringLiteral("created"), tr("CREATED")},
                {QStringLiteral("image"), tr("IMAGE")},
                {QStringLiteral("to"), tr("TO")},
                {QStringLiteral("devices"), tr("DEVICES")},
                {QStringLiteral("installed"), tr("INSTALLED")},
                {QStringLiteral("skipped"), tr("SKIPPED")},
                {QStringLiteral("failed"), tr("FAILED")},
                {QStringLiteral("pending"), tr("LEFT")},
                {QStringLiteral("active"), tr("RUNNING")},
                {QStringLiteral("reason"), tr("REASON")}};
    }
    // The stage, state, from and to keys match the fields built in printDevices(); the host
    // travels in the result itself.
    return {{QStringLiteral("host"), tr("HOST")},
            {QStringLiteral("stage"), tr("STAGE")},
            {QStringLiteral("state"), tr("STATE")},
            {QStringLiteral("from"), tr("FROM")},
            {QStringLiteral("to"), tr("TO")},
            {QStringLiteral("result"), tr("RESULT")}};
}

CtlJob *CtlRolloutCommand::createJob(const QString &, CtlContext &)
{
    return nullptr; // every action runs as a whole (run())
}

// This already calls complete(), so a caller must return right afterwards and not complete the
// command again.
void CtlRolloutCommand::failWith(CtlContext &context, const QString &error)
{
    context.output->error(tr("kvnctl: %1").arg(error));
    markFailed();
    complete(context);
}

void CtlRolloutCommand::run(CtlContext &context)
{
    context.output->setColumns(columns());
    // configure() tried to open the database and let a failure pass, so this check has to come
    // before any store is used.
    if (!m_records.isOpen()) {
        failWith(context, tr("the local database cannot be opened: %1")
                              .arg(m_records.errorString()));
        return;
    }
    RolloutStore store(m_records);
    switch (m_action) {
    case Start: {
        QString error;
        // A return value of 0 means that nothing was created, and error then says why. Otherwise
        // the new number is opened by runRollout() just as if it had been given to resume.
        m_id = RolloutRunner::create(store, m_plan, &error);
        if (m_id == 0) {
            failWith(context, error);
            return;
        }
        runRollout(context);
        return;
    }
    case Resume:
        runRollout(context);
        return;
    case Abort:
        abortRollout(context);
        return;
    case Status: {
        // Numbers given by the user are above 0, so 0 can stand for "none given" before newest()
        // is asked and for "none exists" after it.
        if (m_id == 0)
            m_id = store.newest();
        RolloutRecord record;
        if (m_id == 0 || !store.load(m_id, &record)) {
            failWith(context, m_id == 0 ? tr("there is no staged installation")
                                        : store.errorString());
            return;
        }
        // State and reason go into one arg() call, which fills both places at once. A "%1" inside
        // the reason is therefore printed as it is and not taken for a placeholder.
        context.output->note(tr("Staged installation %1: %2 %3")
                                 .arg(record.id)
                                 .arg(RolloutRecord::stateText(record.state), record.reason));
        printDevices(context, record);
        complete(context);
        return;
    }
    case List:
        printList(context);
        return;
    }
}

// Shared by start and resume. It returns once the runner has been started; the finished handler
// below prints the rows and completes the command.
void CtlRolloutCommand::runRollout(CtlContext &context)
{
    m_runner = new RolloutRunner(m_records, this);
    m_runner->setRetryFailed(m_retryFailed);
    // Both steps leave their message in the runner, and prepare() is tried only after open() has
    // succeeded.
    if (!m_runner->open(m_id) || !m_runner->prepare()) {
        failWith(context, m_runner->errorString());
        return;
    }
    const RolloutRecord &record = m_runner->record();
    context.output->note(tr("Staged installation %1: %2 on %n device(s) in %3 stage(s)", nullptr,
                            int(record.devices.size()))
                             .arg(record.id)
                             .arg(QFileInfo(record.plan.imagePath).fileName())
                             .arg(record.plan.stageCount()));
    // Stages count from 0 in the runner and from 1 in the output, so stage 0 is shown as "Stage
    // 1". The device count is taken from the record, because the signal carries only the stage.
    connect(m_runner, &RolloutRunner::stageStarted, this, [this, &context](int stage) {
        const RolloutRecord &record = m_runner->record();
        int devices = 0;
        for (const RolloutDevice &device : record.devices)
            devices += device.stage == stage ? 1 : 0;
        context.output->note(tr("Stage %1 of %2: %n device(s)", nullptr, devices)
                                 .arg(stage + 1)
                                 .arg(record.plan.stageCount()));
    });
    connect(m_runner, &RolloutRunner::deviceProgress, this,
            [this, &context](int position, qint64 done, qint64 total) {
                // The signal's position is used as an index into the record's device list, so that
                // list must keep its order during the run.
                context.output->progress(m_runner->record().devices.at(position).host, done,
                                         total);
            });
    connect(m_runner, &RolloutRunner::goAheadNeeded, this,
            [this, &context](int stage) { askGoAhead(context, stage); });
    connect(m_runner, &RolloutRunner::finished, this, [this, &context] {
        const RolloutRecord &record = m_runner->record();
        context.output->note(tr("Staged installation %1: %2, %3")
                                 .arg(record.id)
                                 .arg(RolloutRecord::stateText(record.state), record.reason));
        // Rows and the failure mark have to come before complete(). An installation may reach its
        // finished state with failures inside its limit: with 2 of 50 devices failed, the command
        // still counts as failed.
        printDevices(context, record);
        // Done only when every device is.
        if (record.state != RolloutRecord::finished || record.count(RolloutDevice::failed) > 0)
            markFailed();
        complete(context);
    });
    // Started after all the connections are made, so no signal can be missed, even one sent from
    // within start().
    m_runner->start();
}

void CtlRolloutCommand::askGoAhead(CtlContext &context, int stage)
{
    // Only between stages, when nothing is at work: reading the answer may block.
    context.output->error(tr("Go on with stage %1 of %2? [y/N] ")
                              .arg(stage + 1)
                              .arg(m_runner->record().plan.stageCount()));
    std::string answer;
    // At the end of input the answer stays empty, which counts as no, like any other text that is
    // not a yes.
    std::getline(std::cin, answer);
    const QString text = QString::fromLocal8Bit(answer.c_str()).trimmed().toLower();
    // The English answers are accepted in every language, next to the translated ones.
    if (text == QLatin1String("y") || text == QLatin1String("yes") || text == tr("y") ||
        text == tr("yes")) {
        m_runner->goAhead();
        return;
    }
    m_runner->stop(tr("Stopped before stage %1 at the user's request").arg(stage + 1));
}

// Three cases follow: nobody runs the installation and it is ended here, it is already over and
// that is an error, or another process runs it and has to be asked. Only the last one waits.
void CtlRolloutCommand::abortRollout(CtlContext &context)
{
    RolloutStore store(m_records);
    RolloutRecord record;
    // Loaded before open() is tried, because a failed open() alone does not tell an installation
    // that is over from one that runs elsewhere.
    if (!store.load(m_id, &record)) {
        failWith(context, store.errorString());
        return;
    }
    m_runner = new RolloutRunner(m_records, this);
    if (m_runner->open(m_id)) {
        // Nobody runs it: end it here.
        m_runner->abort();
        printDevices(context, m_runner->record());
        complete(context);
        return;
    }
    // It could not be opened, and by its record there is nothing left to stop, so a request would
    // have no one to answer it.
    if (!record.unfinished()) {
        failWith(context, m_runner->errorString());
        return;
    }
    // Another process runs it: ask it, and wait until it has stopped.
    if (!store.requestAbort(m_id)) {
        failWith(context, store.errorString());
        return;
    }
    auto *poll = new QTimer(this);
    auto *deadline = new QTimer(this);
    deadline->setSingleShot(true);
    connect(poll, &QTimer::timeout, this, [this, &context, poll, deadline] {
        // The store of the enclosing method is gone when the timer fires, so each round makes its
        // own.
        RolloutStore store(m_records);
        RolloutRecord now;
        // A failed load counts as "not yet" and is tried again at the next tick; if it keeps
        // failing, the deadline ends the wait.
        if (!store.load(m_id, &now) || now.unfinished())
            return;
        // Both timers must stop before completing. A deadline left running would report a failure
        // for an abort that worked.
        poll->stop();
        deadline->stop();
        printDevices(context, now);
        complete(context);
    });
    connect(deadline, &QTimer::timeout, this, [this, &context, poll] {
        poll->stop();
        failWith(context, tr("the process that runs staged installation %1 did not stop it "
                             "within %2 seconds")
                              .arg(m_id)
                              .arg(abortWaitMs / 1000));
    });
    // One look every 200 ms for 30 seconds makes about 150 tries at most.
    poll->start(200);
    deadline->start(abortWaitMs);
}

// Prints one row for each device, in the order of the record. Only a failed device becomes a
// failure, with its reason as the error text; one that is still pending goes out as a success, and
// its state field tells the difference.
void CtlRolloutCommand::printDevices(CtlContext &context, const RolloutRecord &record)
{
    for (const RolloutDevice &device : record.devices) {
        const QJsonObject fields{
            {QStringLiteral("rollout"), record.id},
            {QStringLiteral("rollout_state"), record.state},
            {QStringLiteral("position"), device.position},
            {QStringLiteral("stage"), device.stage + 1},
            {QStringLiteral("state"), device.state},
            {QStringLiteral("from"), device.fromVersion},
            {QStringLiteral("to"), record.plan.imageVersion},
            {QStringLiteral("attempts"), device.attempts},
            {QStringLiteral("uploads"), device.uploads},
        };
        if (device.state == RolloutDevice::failed)
            context.output->add(CtlResult::failure(device.host, 1, device.reason, fields));
        else
            context.output->add(CtlResult::success(device.host, fields));
    }
}

void CtlRolloutCommand::printList(CtlContext &context)
{
    RolloutStore store(m_records);
    const QList<RolloutRecord> records = store.list();
    // An empty list without an error is valid and completes with no rows.
    if (!store.errorString().isEmpty() && records.isEmpty()) {
        failWith(context, store.errorString());
        return;
    }
    for (const RolloutRecord &record : records) {
        // What is left includes devices being worked on, not just untouched ones: of 10 devices
        // with 4 installed, 1 skipped and 2 failed, 3 are left.
        const int left = int(record.devices.size()) - record.count(RolloutDevice::installed) -
                         record.count(RolloutDevice::skipped) -
                         record.count(RolloutDevice::failed);
        // The row describes an installation, so its host is empty. Whether another process runs it
        // is looked up only for unfinished records.
        context.output->add(CtlResult::success(
            QString(), {{QStringLiteral("rollout"), record.id},
                        {QStringLiteral("state"), record.state},
                        {QStringLiteral("created"), HistoryEntry::timeText(record.created)},
                        {QStringLiteral("image"), record.plan.imagePath},
                        {QStringLiteral("to"), record.plan.imageVersion},
                        {QStringLiteral("devices"), record.devices.size()},
                        {QStringLiteral("installed"), record.count(RolloutDevice::installed)},
                        {QStringLiteral("skipped"), record.count(RolloutDevice::skipped)},
                        {QStringLiteral("failed"), record.count(RolloutDevice::failed)},
                        {QStringLiteral("pending"), left},
                        {QStringLiteral("active"),
                         record.unfinished() &&
                             RolloutRunner::runningElsewhere(m_records, record.id)},
                        {QStringLiteral("reason"), record.reason}}));
    }
    complete(context);
}

QStringList CtlRolloutCommand::stop(CtlContext &)
{
    // The records stay as they are: a resume goes on from them.
    QStringList atWork;
    // The runner exists only once a run or an abort has begun, so list and status report no device
    // at work.
    if (m_runner) {
        for (const RolloutDevice &device : m_runner->record().devices) {
            if (device.state == RolloutDevice::sending || device.state == RolloutDevice::waiting)
                atWork << device.host;
        }
        // The names must be collected first, since the record belongs to the runner. Deleting it
        // also drops its connections, so the finished handler cannot run any more.
        delete m_runner;
    }
    return atWork;
}
