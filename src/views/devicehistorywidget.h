#pragma once

#include "records/historyentry.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class DeviceHistoryWidget;
}

// The "History" page of the properties pane: what was done to the selected device, newest
// first, as the manager's records hold it (the window's actions and kvnctl's alike), read
// again whenever this process records a row for the device. "Export…" saves the rows as
// comma-separated values.
class DeviceHistoryWidget : public QWidget
{
    Q_OBJECT
public:
    enum Column { TimeColumn, ActionColumn, DetailsColumn, OutcomeColumn, ErrorColumn,
                  DurationColumn, UserColumn };

    explicit DeviceHistoryWidget(QWidget *parent = nullptr);
    ~DeviceHistoryWidget() override;

    QString host() const { return m_host; }
    const QList<HistoryEntry> &entries() const { return m_entries; }

    // "12.3 s", "850 ms"; empty when unknown.
    static QString durationText(qint64 milliseconds);

public slots:
    void show(const QString &host);
    void refresh();
    void exportHistory();

private:
    void deviceRecorded(const QString &device);
    void fill();

    std::unique_ptr<Ui::DeviceHistoryWidget> m_ui;
    QString m_host;
    QList<HistoryEntry> m_entries; // newest first
};
