#pragma once

#include "rollout/rolloutrecord.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QTimer>

#include <memory>

class QTreeWidgetItem;
class RecordsDatabase;
class RolloutRunner;
namespace Ui {
class RolloutWindow;
}

// Runs one staged installation and shows it as it goes: its stages with their devices, each
// device's state, transfer and reason, the time it has taken and about how long it still
// takes, and its state and reason once it ends. Pause, Resume and Abort act on it, and when
// it waits for the user's go-ahead, "Continue with stage N" gives it.
//
// Closing the window while it runs stops it where it stands: the records keep it, and it
// can be resumed later, here or by kvnctl.
class RolloutWindow : public QDialog
{
    Q_OBJECT
public:
    explicit RolloutWindow(RecordsDatabase &records, QWidget *parent = nullptr);
    ~RolloutWindow() override;

    // The unfinished installations in the records that no other process runs, newest first.
    static QList<RolloutRecord> resumable(RecordsDatabase &records);

    // Takes the installation over and readies it; false with errorString() when another
    // process runs it or it cannot go on.
    bool takeOver(qint64 id);
    void start();
    QString errorString() const { return m_error; }
    // Whether it runs: started and not yet finished, halted or aborted.
    bool isRunning() const;

signals:
    // A device's state changed; the text is in the user's language.
    void deviceStateChanged(const QString &host, const QString &stateText);
    // The run is over; these devices took the image in it and run its version now.
    void devicesInstalled(const QStringList &hosts);

public slots:
    // While it runs, asks whether to stop it first.
    void reject() override;

private:
    void buildTree();
    void showDevice(int position);
    void showProgress(int position, qint64 done, qint64 total);
    void showStage(int stage);
    void showState();
    void showTime();
    void askGoAhead(int stage);
    void goAhead();
    void abortClicked();
    void runnerFinished();
    // From the devices finished in this run; -1 while none has.
    qint64 estimateLeftMs() const;
    const RolloutRecord &record() const;

    std::unique_ptr<Ui::RolloutWindow> m_ui;
    RecordsDatabase &m_records;
    std::unique_ptr<RolloutRunner> m_runner;
    QList<QTreeWidgetItem *> m_stageItems;
    QList<QTreeWidgetItem *> m_deviceItems; // by position
    // When each device's work began in this run, and how long those that settled took.
    QHash<int, qint64> m_startedMs;
    QList<qint64> m_durationsMs;
    QElapsedTimer m_elapsed;
    QTimer m_clock;
    QString m_error;
    int m_goAheadStage = -1;
    bool m_started = false;
    bool m_ended = false;
};
