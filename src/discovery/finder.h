#pragma once

#include "discovery/device.h"

#include <QDeadlineTimer>
#include <QDialog>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QTimer;
class QTreeWidgetItem;
class Server;

namespace Ui {
class Finder;
}

// The "Find KVNs" dialog: a stored list of IPv4 ranges, a search over the ticked ones,
// its progress (addresses asked of all, and the time left at the engine's pace), and the
// appliances found, which the user hands over with "Add" or "Add all" (selected()) as
// often as he likes before closing the dialog. Found appliances that the device list
// already holds are marked. Enter starts or cancels the search, or adds the selected
// results when they have the focus; Escape closes the dialog.
class Finder : public QDialog
{
    Q_OBJECT
public:
    explicit Finder(QWidget *parent = nullptr);
    // Cancels a running search and saves the range list.
    ~Finder() override;

    // The search slot done() below hides QDialog's done(int) otherwise.
    using QDialog::done;

    // The addresses of the devices already in the list; results among them are marked.
    void setListedAddresses(const QStringList &addresses);

signals:
    void selected(QStringList &l);

public slots:
    void start();
    void rangeStarted(QString range, int total);
    void found(Device device);
    void scanned(QString ip);
    void done();
    void cancel();
    void allmostDone();
    void addRange();
    void editRange();
    void removeRanges();
    void checkSelected();
    void checkSelectedKVNs();
    void add();
    void addAll();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setRunning(bool running);
    QTreeWidgetItem *appendRange(const QString &from, const QString &to, bool active);
    void loadRanges();
    void saveRanges() const;
    bool isListed(const QString &ip) const;
    void markListed(QTreeWidgetItem *item);
    void updateAddAll();
    void hand(const QList<QTreeWidgetItem *> &items);
    void startProgress(qint64 total, int ranges);
    void showProgress();

    std::unique_ptr<Ui::Finder> ui;
    Server *m_server; // the dialog's child
    QList<QHostAddress> m_listed;
    // Progress of the running search, counted in the engine's ticks.
    qint64 m_total = 0;     // addresses to ask
    qint64 m_asked = 0;     // asked so far
    qint64 m_ticksLeft = 0; // one per address and one per range that finds it used up
    int m_rangesStarted = 0;
    bool m_waiting = false; // for late replies, until m_waitEnd
    QDeadlineTimer m_waitEnd;
    QTimer *m_clock; // counts the wait down
};
