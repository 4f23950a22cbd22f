#pragma once

#include "discovery/device.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QTreeWidgetItem;
class Server;

namespace Ui {
class Finder;
}

// The "Find KVNs" dialog: a stored list of IPv4 ranges, a search over the ticked ones,
// its progress, and the appliances found, which the user hands over with "Add" or
// "Add all" (selected()) as often as he likes before closing the dialog.
class Finder : public QDialog
{
    Q_OBJECT
public:
    explicit Finder(QWidget *parent = nullptr);
    // Cancels a running search and saves the range list.
    ~Finder() override;

    // The search slot done() below hides QDialog's done(int) otherwise.
    using QDialog::done;

    bool isSearching() const;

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

private:
    void setRunning(bool running);
    QTreeWidgetItem *appendRange(const QString &from, const QString &to, bool active);
    void warnInvalidRange(const QString &from, const QString &to);
    void loadRanges();
    void saveRanges() const;

    Ui::Finder *ui;
    Server *m_server;
};
