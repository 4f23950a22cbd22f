/*
 * Keeps a wizard page incomplete until a top-level row of its tree is checked in column 0.
 */
#include "update/cupdatablekvnspage.h"

#include <QTreeWidget>

CUpdatableKvnsPage::CUpdatableKvnsPage(QWidget *parent) : QWizardPage(parent) {}

void CUpdatableKvnsPage::setTree(QTreeWidget *tree)
{
    m_tree = tree;
    connect(tree, &QTreeWidget::itemChanged, this, &CUpdatableKvnsPage::itemChanged);
}

bool CUpdatableKvnsPage::isComplete() const
{
    // Without a tree, before setTree(), the loop does not run and the page counts as incomplete.
    for (int i = 0; m_tree && i < m_tree->topLevelItemCount(); ++i) {
        if (m_tree->topLevelItem(i)->checkState(0) == Qt::Checked)
            return true;
    }
    return false;
}

void CUpdatableKvnsPage::itemChanged(QTreeWidgetItem *, int col)
{
    if (col == 0)
        emit completeChanged();
}
