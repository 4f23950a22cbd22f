#pragma once

#include "rollout/rolloutplan.h"

#include <QDialog>
#include <QStringList>

#include <memory>

class RecordsDatabase;
namespace Ui {
class RolloutPlanDialog;
}

// Asks how a staged installation of an image takes its devices: how many canaries go first,
// the size of the later batches, how many failures it bears (a count or a percentage), and
// whether it pauses between stages or waits for the user's go-ahead. "OK" records the
// installation; the dialog stays open with a warning when that fails.
class RolloutPlanDialog : public QDialog
{
    Q_OBJECT
public:
    explicit RolloutPlanDialog(RecordsDatabase &records, QWidget *parent = nullptr);
    ~RolloutPlanDialog() override;

    // The image and the devices, in the order they are to be taken.
    void setInstallation(const QString &imagePath, const QStringList &hosts);
    // The plan as the dialog's fields give it.
    RolloutPlan plan() const;
    // The recorded installation once accepted, else 0.
    qint64 rolloutId() const { return m_id; }

public slots:
    void accept() override;

private:
    void showSummary();

    std::unique_ptr<Ui::RolloutPlanDialog> m_ui;
    RecordsDatabase &m_records;
    QString m_imagePath;
    QStringList m_hosts;
    qint64 m_id = 0;
};
