#pragma once

#include "device/kvn.h"

#include <QList>
#include <QString>
#include <QTreeWidget>

#include <memory>

class KVNInfo;

// The properties pane: one device's settings grouped by topic, with its queues and
// drivers as two expandable groups. The last eleven loaded devices are cached, so that
// clicking between devices needs no request; a double click or "Refresh" asks again.
class KVNInfoWidget : public QTreeWidget
{
    Q_OBJECT
public:
    explicit KVNInfoWidget(QWidget *parent = nullptr);
    ~KVNInfoWidget() override;

    static constexpr int maximumCached = 11;

public slots:
    void load(const QString &host);
    void show(const QString &host);
    void forceLoad(const QString &host);
    void refresh();

protected slots:
    void loadKVNDone(bool error);
    void slItemCollapsed(QTreeWidgetItem *item);
    void slItemExpanded(QTreeWidgetItem *item);

private:
    const KVN *kvnFromCache(const QString &host) const;
    bool display(const KVN *record);
    void addToCache(const KVN &record);
    void removeFromCache(const QString &host);
    QTreeWidgetItem *addGroup(const QString &name);
    void addProperty(const QString &label, const QString &text);
    QTreeWidgetItem *addListGroup(const QString &name, const QStringList &entries);

    QString m_host;
    std::unique_ptr<KVNInfo> m_loader;
    QList<KVN> m_cache; // oldest first
    QTreeWidgetItem *m_queuesItem = nullptr;
    QTreeWidgetItem *m_driversItem = nullptr;
};
