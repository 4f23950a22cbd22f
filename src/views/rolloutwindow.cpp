/*
 * Drives one staged installation through a RolloutRunner and mirrors its record in a tree of
 * stages and devices. takeOver() must succeed before start(): it opens the runner, connects its
 * signals and builds the tree. From then on the runner's signals refresh single rows, the stage
 * totals and the state line, while a one-second clock refreshes the times. The flags for started
 * and ended, together with the runner's existence, decide which buttons work and whether closing
 * has to ask first.
 */
#include "views/rolloutwindow.h"

#include "base/uihooks.h"
#include "rollout/rolloutrunner.h"
#include "rollout/rolloutstore.h"
#include "ui_rolloutwindow.h"

#include <QFileInfo>
#include <QPushButton>
#include <QTime>

#include <cmath>

namespace {

// These are the column indexes of the device tree, so their order must match the columns of the
// form.
enum Column { NameColumn, StateColumn, TransferColumn, ReasonColumn };

constexpr int clockIntervalMs = 1000;

QString durationText(qint64 milliseconds)
{
    // Parts of a second are dropped: 3725900 ms is 3725 s and reads 1:02:05.
    return QTime(0, 0).addSecs(int(milliseconds / 1000)).toString(QStringLiteral("H:mm:ss"));
}

} // namespace

RolloutWindow::RolloutWindow(RecordsDatabase &records, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::RolloutWindow>()), m_records(records)
{
    m_ui->setupUi(this);
    m_ui->buGoAhead->hide();
    m_clock.setInterval(clockIntervalMs);
    connect(&m_clock, &QTimer::timeout, this, &RolloutWindow::showTime);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &RolloutWindow::reject);
    connect(m_ui->buGoAhead, &QPushButton::clicked, this, &RolloutWindow::goAhead);
    connect(m_ui->buAbort, &QPushButton::clicked, this, &RolloutWindow::abortClicked);
    // They stay disabled until showState() finds a run in progress. Pause and Resume are not
    // connected here because their receiver, the runner, does not exist before takeOver().
    for (QPushButton *button : {m_ui->buPause, m_ui->buResume, m_ui->buAbort})
        button->setEnabled(false);
}

RolloutWindow::~RolloutWindow() = default;

QList<RolloutRecord> RolloutWindow::resumable(RecordsDatabase &records)
{
    QList<RolloutRecord> found;
    const QList<RolloutRecord> unfinished = RolloutStore(records).list(true);
    for (const RolloutRecord &rollout : unfinished) {
        // Only its lock tells whether another process runs it; the probe lets it go again.
        RolloutRunner probe(records);
        // Each probe is destroyed at the end of its pass, so a listed installation is not reserved
        // for this window; takeOver() opens it again and can still fail.
        if (probe.open(rollout.id))
            found << rollout;
    }
    return found;
}

const RolloutRecord &RolloutWindow::record() const
{
    // Needs a runner, so it must not be called before takeOver() succeeds or after reject() has
    // dropped the runner.
    return m_runner->record();
}

bool RolloutWindow::isRunning() const
{
    // The check for the runner covers a run stopped by reject(), which drops the runner without
    // setting m_ended.
    return m_started && !m_ended && m_runner;
}

bool RolloutWindow::takeOver(qint64 id)
{
    m_runner = std::make_unique<RolloutRunner>(m_records);
    if (!m_runner->open(id) || !m_runner->prepare()) {
        // The error text has to be copied before the runner that holds it is destroyed.
        m_error = m_runner->errorString();
        m_runner.reset();
        return false;
    }
    RolloutRunner *runner = m_runner.get();
    connect(runner, &RolloutRunner::stateChanged, this, &RolloutWindow::showState);
    connect(runner, &RolloutRunner::deviceChanged, this, &RolloutWindow::showDevice);
    connect(runner, &RolloutRunner::deviceProgress, this, &RolloutWindow::showProgress);
    connect(runner, &RolloutRunner::goAheadNeeded, this, &RolloutWindow::askGoAhead);
    connect(runner, &RolloutRunner::finished, this, &RolloutWindow::runnerFinished);
    // With the runner as receiver, Qt removes these two connections when it is destroyed, so later
    // clicks reach nothing.
    connect(m_ui->buPause, &QPushButton::clicked, runner, &RolloutRunner::pause);
    connect(m_ui->buResume, &QPushButton::clicked, runner, &RolloutRunner::resume);

    const RolloutPlan &plan = record().plan;
    setWindowTitle(tr("Staged Installation %1").arg(id));
    m_ui->lbImage->setText(tr("%1, version %2").arg(QFileInfo(plan.imagePath).fileName(),
                                                    plan.imageVersion));
    m_ui->lbImage->setToolTip(plan.imagePath);
    buildTree();
    showState();
    return true;
}

void RolloutWindow::buildTree()
{
    const RolloutRecord &rollout = record();
    for (int stage = 0; stage < rollout.plan.stageCount(); ++stage) {
        const bool canaries = stage == 0 && rollout.plan.canaryCount() > 0;
        auto *item = new QTreeWidgetItem(m_ui->twDevices);
        item->setText(NameColumn, canaries ? tr("Stage %1 (canaries)").arg(stage + 1)
                                           : tr("Stage %1").arg(stage + 1));
        item->setExpanded(true);
        m_stageItems << item;
    }
    // Items are appended in list order but looked up by position, so the record's devices must be
    // ordered by position from 0. An item also has to be in the list before showDevice() is called
    // for it.
    for (const RolloutDevice &device : rollout.devices) {
        auto *item = new QTreeWidgetItem(m_stageItems.value(device.stage));
        item->setText(NameColumn, device.host);
        m_deviceItems << item;
        showDevice(device.position);
    }
    m_ui->twDevices->expandAll();
    m_ui->twDevices->resizeColumnToContents(NameColumn);
}

void RolloutWindow::start()
{
    if (!m_runner || m_started)
        return;
    // The flag and the elapsed timer are set before the runner starts, because showDevice() needs
    // both to time devices whose signals arrive during the call.
    m_started = true;
    m_elapsed.start();
    m_clock.start();
    m_runner->start();
    showState();
    showTime();
}

void RolloutWindow::showDevice(int position)
{
    const RolloutDevice &device = record().devices.at(position);
    QTreeWidgetItem *item = m_deviceItems.value(position);
    if (!item)
        return;
    const QString stateText = RolloutDevice::stateText(device.state);
    // Compared before the cell is overwritten. While the tree is being built the cell is still
    // empty, so a device's first state text counts as a change too and is signalled.
    const bool changed = item->text(StateColumn) != stateText;
    item->setText(StateColumn, stateText);
    item->setText(ReasonColumn, device.reason);
    item->setToolTip(ReasonColumn, device.reason);
    if (m_started) {
        if (device.settled()) {
            // Taking the start time out makes a device count once, even if it is reported again
            // after settling. Devices that were settled before this run have no start time and
            // stay out of the average.
            if (m_startedMs.contains(position))
                m_durationsMs << m_elapsed.elapsed() - m_startedMs.take(position);
        } else if (!m_startedMs.contains(position) && m_runner->busy() > 0) {
            // The clock for a device starts at its first report in an unsettled state while the
            // runner has work in hand.
            m_startedMs.insert(position, m_elapsed.elapsed());
        }
    }
    showStage(device.stage);
    if (changed)
        emit deviceStateChanged(device.host, stateText);
}

void RolloutWindow::showProgress(int position, qint64 done, qint64 total)
{
    // A total of 0 would divide by zero, so the cell is left as it is. Otherwise 50 of 200 shows
    // 25, rounded down.
    if (QTreeWidgetItem *item = m_deviceItems.value(position); item && total > 0)
        item->setText(TransferColumn, tr("%1 %").arg(done * 100 / total));
}

void RolloutWindow::showStage(int stage)
{
    QTreeWidgetItem *item = m_stageItems.value(stage);
    if (!item)
        return;
    int devices = 0;
    int settled = 0;
    // The stage is counted afresh from the record each time, so repeated reports of one device
    // cannot skew the total.
    for (const RolloutDevice &device : record().devices) {
        if (device.stage != stage)
            continue;
        ++devices;
        settled += device.settled() ? 1 : 0;
    }
    item->setText(StateColumn, tr("%1 of %2 done").arg(settled).arg(devices));
}

void RolloutWindow::showState()
{
    const RolloutRecord &rollout = record();
    QString text = RolloutRecord::stateText(rollout.state);
    // Both must agree, since the remembered stage outlives a change of state, for example when the
    // user pauses during the wait.
    if (m_goAheadStage >= 0 && rollout.state == RolloutRecord::waitingForGoAhead)
        text = tr("waiting for the go-ahead for stage %1").arg(m_goAheadStage + 1);
    if (!rollout.reason.isEmpty())
        text = tr("%1: %2").arg(text, rollout.reason);
    m_ui->lbState->setText(text);

    const bool running = isRunning();
    m_ui->buPause->setEnabled(running && rollout.state != RolloutRecord::paused);
    m_ui->buResume->setEnabled(running && rollout.state == RolloutRecord::paused);
    m_ui->buAbort->setEnabled(running);
    const bool waiting = running && m_goAheadStage >= 0;
    m_ui->buGoAhead->setVisible(waiting);
    // The button stays visible but greyed out while a go-ahead is pending and the state is
    // something else, such as paused.
    m_ui->buGoAhead->setEnabled(waiting && rollout.state == RolloutRecord::waitingForGoAhead);
}

void RolloutWindow::showTime()
{
    if (!m_started)
        return;
    QString text = tr("%1 elapsed").arg(durationText(m_elapsed.elapsed()));
    // A negative value means no estimate, which leaves the elapsed time alone on the label.
    const qint64 left = isRunning() ? estimateLeftMs() : -1;
    if (left >= 0)
        text = tr("%1, about %2 left").arg(text, durationText(left));
    m_ui->lbTime->setText(text);
}

qint64 RolloutWindow::estimateLeftMs() const
{
    if (m_durationsMs.isEmpty())
        return -1;
    qint64 sum = 0;
    for (qint64 duration : m_durationsMs)
        sum += duration;
    const double average = double(sum) / double(m_durationsMs.size());
    const RolloutPlan &plan = record().plan;
    // Counts the devices still to settle per stage; one already at work counts as a full device.
    QList<int> unsettled(plan.stageCount(), 0);
    for (const RolloutDevice &device : record().devices)
        unsettled[device.stage] += device.settled() ? 0 : 1;
    // Each stage takes as many rounds as its devices fill, one after the other.
    qint64 left = 0;
    int stagesLeft = 0;
    for (int count : std::as_const(unsettled)) {
        if (count == 0)
            continue;
        ++stagesLeft;
        // The division is done in floating point and rounded up: with 5 in parallel and an average
        // of 60 s, 7 devices need 2 rounds, or 120 s. The qMax keeps a parallel value of 0 from
        // dividing by zero.
        left += qint64(std::ceil(double(count) / qMax(1, plan.parallel)) * average);
    }
    // Pauses fall between stages, so 3 stages left add 2 pauses.
    if (stagesLeft > 1)
        left += qint64(stagesLeft - 1) * plan.pauseSeconds * 1000;
    return left;
}

void RolloutWindow::askGoAhead(int stage)
{
    // Stages count from 0 here and from 1 on screen: stage 1 reads "stage 2".
    m_goAheadStage = stage;
    m_ui->buGoAhead->setText(tr("&Continue with stage %1").arg(stage + 1));
    showState();
}

void RolloutWindow::goAhead()
{
    // Cleared before the call, so that a stage set by askGoAhead() during it is not wiped out.
    m_goAheadStage = -1;
    m_runner->goAhead();
    showState();
}

void RolloutWindow::abortClicked()
{
    if (!isRunning())
        return;
    if (!UiHooks::question(this, tr("Abort staged installation"),
                           tr("Abort the staged installation %1? Devices at work are cut off, "
                              "and it cannot be resumed.")
                               .arg(record().id)))
        return;
    m_runner->abort();
}

void RolloutWindow::runnerFinished()
{
    // Set before the two refreshes below, because both ask isRunning(): the estimate disappears
    // and the buttons are disabled.
    m_ended = true;
    m_goAheadStage = -1;
    m_clock.stop();
    showTime();
    showState();
    QStringList installed;
    for (const RolloutDevice &device : record().devices) {
        if (device.state == RolloutDevice::installed)
            installed << device.host;
    }
    if (!installed.isEmpty())
        emit devicesInstalled(installed);
}

void RolloutWindow::reject()
{
    if (isRunning()) {
        if (!UiHooks::question(this, tr("Staged installation"),
                               tr("The staged installation %1 is still running. Stop it? It "
                                  "can be resumed later.")
                                   .arg(record().id)))
            return;
        // The records stay as they are: a resume reads the devices left at work.
        m_clock.stop();
        // Destroying the runner is what stops the run here; abort() is not called, as an aborted
        // installation could not be resumed.
        m_runner.reset();
    }
    QDialog::reject();
}
