#pragma once

#include <QWizardPage>

class QTreeWidget;
class QTreeWidgetItem;

// The wizard's page of updatable devices: complete once at least one row is ticked.
class CUpdatableKvnsPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit CUpdatableKvnsPage(QWidget *parent = nullptr);

    // The tree of devices (the form's, built after the page itself).
    void setTree(QTreeWidget *tree);
    bool isComplete() const override;

private slots:
    void itemChanged(QTreeWidgetItem *item, int col);

private:
    QTreeWidget *m_tree = nullptr;
};
