/*
 * Runs one DeviceAction behind a modal progress dialog and turns its signals into label, bar and
 * button states. A zero timer set in the constructor calls start() from the event loop, so the
 * subclass has until then to hand over its action. From there the action drives the dialog until
 * actionFinished() or abort() ends it. Both set m_finished, which decides whether a later reject()
 * cancels or accepts, and m_outcome, which the owner can read afterwards.
 */
#include "actions/actiondialog.h"

#include "base/uihooks.h"
#include "device/kvnrequest.h"
#include "ui_fileloader.h"

#include <QTimer>

namespace {
constexpr int resultShownMs = 1000;
}

ActionDialog::ActionDialog(QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), m_ui(std::make_unique<Ui::FileLoader>())
{
    m_ui->setupUi(this);
    m_ui->buAbort->setText(tr("&Cancel"));
    m_ui->lbAction->clear();
    m_ui->lbStatistic->clear();
    connect(m_ui->buAbort, &QPushButton::clicked, this, &ActionDialog::abort);
    // Runs once the owner runs the dialog, after it has been filled in.
    QTimer::singleShot(0, this, &ActionDialog::start);
}

ActionDialog::~ActionDialog() = default;

// The action must not be null, and the dialog becomes its parent and so deletes it. The slots are
// virtual, so a subclass override runs although the connections name the base class.
void ActionDialog::setAction(DeviceAction *action)
{
    m_action = action;
    m_action->setParent(this);
    connect(action, &DeviceAction::requestStarted, this, &ActionDialog::requestStarted);
    connect(action, &DeviceAction::loginFailed, this, &ActionDialog::loginFailed);
    connect(action, &DeviceAction::retrying, this, &ActionDialog::retrying);
    connect(action, &DeviceAction::deviceDone, this, &ActionDialog::deviceDone);
    connect(action, &DeviceAction::finished, this, &ActionDialog::actionFinished);
    connect(action->request(), &KVNRequest::transmitted, this, &ActionDialog::transferProgress);
}

KVNRequest *ActionDialog::request() const
{
    return m_action ? m_action->request() : nullptr;
}

void ActionDialog::setVersion(const QString &address, const QString &version)
{
    if (m_action)
        m_action->setVersion(address, version);
}

bool ActionDialog::requiresSessionLogin(const QString &version)
{
    return DeviceAction::requiresSessionLogin(version);
}

void ActionDialog::start()
{
    if (m_action)
        m_action->start();
}

void ActionDialog::abort()
{
    if (m_action)
        m_action->abort();
    m_finished = true;
    m_outcome = tr("Cancelled");
    // The base class is called by name: with m_finished set, this class's own reject() would
    // accept the dialog instead. The outcome is written after the action has stopped, so
    // "Cancelled" is what remains.
    QDialog::reject();
}

void ActionDialog::reject()
{
    // Escape and the window's close button land here: a running action is stopped; a
    // finished one has done its work, and closing it is what "Close" does.
    if (!m_finished)
        abort();
    else
        accept();
}

void ActionDialog::finish(const QString &text)
{
    m_finished = true;
    m_outcome = text.isEmpty() ? tr("Done") : text;
    if (m_autoClose) {
        if (!showResult) {
            accept();
            return;
        }
        m_ui->lbAction->setText(text.isEmpty() ? tr("Done") : text);
        m_ui->pbTotal->hide();
        QTimer::singleShot(resultShownMs, this, &QDialog::accept);
        return;
    }
    // Without this, a click on "Close" would still run abort() and turn a finished result into
    // "Cancelled".
    disconnect(m_ui->buAbort, &QPushButton::clicked, this, &ActionDialog::abort);
    connect(m_ui->buAbort, &QPushButton::clicked, this, &QDialog::accept);
    m_ui->buAbort->setText(tr("&Close"));
    m_ui->pbTotal->hide();
    m_ui->lbStatistic->hide();
    m_ui->lbAction->setText(tr("Done"));
    // A null text keeps the "Done" set above, while an empty text that is not null clears the
    // label.
    if (!text.isNull())
        m_ui->lbAction->setText(text);
}

QString ActionDialog::resultText() const
{
    return QString();
}

void ActionDialog::requestStarted(int index, const QString &device)
{
    m_ui->lbStatistic->setText(
        tr("%1 (%2/%3) ...").arg(device).arg(index + 1).arg(m_action->total()));
    m_ui->pbTotal->resetFormat();
    m_ui->pbTotal->setValue(0);
}

void ActionDialog::transferProgress(int done, int total)
{
    // The maximum goes first, because QProgressBar ignores a value outside its range.
    m_ui->pbTotal->setMaximum(total);
    m_ui->pbTotal->setValue(done);
}

void ActionDialog::loginFailed(const QString &device)
{
    UiHooks::warning(this, windowTitle(), tr("Failed to login on %1.").arg(device));
}

void ActionDialog::retrying(const QString &, int, int, const QString &) {}

void ActionDialog::deviceDone(const QString &, DeviceAction::Outcome) {}

void ActionDialog::actionFinished()
{
    finish(resultText());
}
