/*
 * Turns the fields of a form into a RolloutPlan and records it when the user accepts. The caller
 * first hands over the image and hosts with setInstallation(); plan() then combines them with the
 * current field values, both for the summary line and for the record that accept() creates. The
 * new record's id is kept for the caller, and 0 stands for none.
 */
#include "views/rolloutplandialog.h"

#include "actions/installsettings.h"
#include "base/uihooks.h"
#include "rollout/rolloutrunner.h"
#include "rollout/rolloutstore.h"
#include "ui_rolloutplandialog.h"

#include <QFileInfo>
#include <QPushButton>

namespace {

// The entries of the budget's unit box.
enum BudgetUnit { Devices, Percent };

} // namespace

RolloutPlanDialog::RolloutPlanDialog(RecordsDatabase &records, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::RolloutPlanDialog>()), m_records(records)
{
    m_ui->setupUi(this);
    // The order of the two entries must follow BudgetUnit, because plan() compares the box's index
    // with Percent.
    m_ui->cbBudgetUnit->addItem(tr("devices"));
    m_ui->cbBudgetUnit->addItem(tr("% of the devices"));
    m_ui->sbPause->setSuffix(tr(" s"));
    m_ui->sbCanary->setValue(RolloutPlan::defaultCanary);
    m_ui->sbBatch->setValue(RolloutPlan::defaultBatch);
    m_ui->sbBudget->setValue(RolloutPlan::defaultFailurePercent);
    m_ui->cbBudgetUnit->setCurrentIndex(Percent);
    connect(m_ui->rbPause, &QRadioButton::toggled, m_ui->sbPause, &QWidget::setEnabled);
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &RolloutPlanDialog::accept);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Connected after the defaults are set, so those do not trigger a summary before the image and
    // hosts are known.
    for (QSpinBox *box : {m_ui->sbCanary, m_ui->sbBatch})
        connect(box, &QSpinBox::valueChanged, this, &RolloutPlanDialog::showSummary);
}

RolloutPlanDialog::~RolloutPlanDialog() = default;

void RolloutPlanDialog::setInstallation(const QString &imagePath, const QStringList &hosts)
{
    m_imagePath = imagePath;
    m_hosts = hosts;
    showSummary();
}

RolloutPlan RolloutPlanDialog::plan() const
{
    RolloutPlan plan;
    plan.imagePath = m_imagePath;
    plan.hosts = m_hosts;
    plan.canary = m_ui->sbCanary->value();
    plan.batch = m_ui->sbBatch->value();
    plan.parallel = plan.batch;
    const bool percent = m_ui->cbBudgetUnit->currentIndex() == Percent;
    // One of the two limits is in use and the other gets its neutral value: 25 in percent gives -1
    // and 25, a count of 3 gives 3 and 0. A percentage above 100 is cut to 100.
    plan.maxFailures = percent ? -1 : m_ui->sbBudget->value();
    plan.maxFailuresPercent = percent ? qMin(100, m_ui->sbBudget->value()) : 0;
    plan.confirm = m_ui->rbConfirm->isChecked();
    // Waiting for the user replaces the timed pause, so the value left in the disabled box must
    // not get into the plan.
    plan.pauseSeconds = plan.confirm ? 0 : m_ui->sbPause->value();
    // Whole seconds are kept and the rest dropped: 1500 ms becomes 1.
    plan.checkSeconds = InstallSettings().checkTimeMs() / 1000;
    return plan;
}

void RolloutPlanDialog::showSummary()
{
    const RolloutPlan planned = plan();
    m_ui->lbSummary->setText(tr("%1 on %n device(s) in %2 stage(s)", nullptr,
                                int(planned.hosts.size()))
                                 .arg(QFileInfo(m_imagePath).fileName())
                                 .arg(planned.stageCount()));
}

void RolloutPlanDialog::accept()
{
    RolloutStore store(m_records);
    QString error;
    m_id = RolloutRunner::create(store, plan(), &error);
    if (m_id == 0) {
        UiHooks::warning(this, tr("Install in stages"),
                         tr("The staged installation cannot be set up: %1").arg(error));
        // Returning without calling the base accept() keeps the dialog open with its values for
        // another try.
        return;
    }
    QDialog::accept();
}
