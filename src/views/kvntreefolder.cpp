/*
 * Builds a group folder's title, tool tip and sort position. Renaming and recounting both end in
 * showTitle(), which writes the texts from the stored name and counts. The counts stay as they
 * were until updateCounts() runs again, so code that adds or takes out rows has to ask for a
 * recount.
 */
#include "views/kvntreefolder.h"

#include "views/kvntreeitem.h"

#include <QCoreApplication>
#include <QHeaderView>

KVNTreeFolder::KVNTreeFolder(const QString &group) : QTreeWidgetItem(folderType), m_group(group)
{
    // setFlags() replaces the default flags, so leaving out the selectable and drag flags is what
    // keeps folders out of selections and drags.
    setFlags(Qt::ItemIsEnabled | Qt::ItemIsDropEnabled);
    showTitle();
}

KVNTreeFolder *KVNTreeFolder::of(QTreeWidgetItem *item)
{
    // Device rows are made with type 0, so the type alone decides whether the cast is valid.
    return item && item->type() == folderType ? static_cast<KVNTreeFolder *>(item) : nullptr;
}

const KVNTreeFolder *KVNTreeFolder::of(const QTreeWidgetItem *item)
{
    return item && item->type() == folderType ? static_cast<const KVNTreeFolder *>(item) : nullptr;
}

void KVNTreeFolder::setGroup(const QString &group)
{
    m_group = group;
    showTitle();
}

// A row's icon tells its last answer: none yet, or a failure when the row is not ok.
void KVNTreeFolder::updateCounts()
{
    // A row without an answer enters neither count: three ok rows, one failed and one still
    // waiting give "(3 / 1)".
    int answering = 0;
    int notAnswering = 0;
    for (int i = 0; i < childCount(); ++i) {
        // The cast is unchecked: a folder's children must be device rows.
        const auto *row = static_cast<const KVNTreeItem *>(child(i));
        if (row->ok)
            ++answering;
        else if (!row->icon(0).isNull())
            ++notAnswering;
    }
    if (answering == m_answering && notAnswering == m_notAnswering)
        return;
    m_answering = answering;
    m_notAnswering = notAnswering;
    showTitle();
}

void KVNTreeFolder::showTitle()
{
    const QString name =
        isUngrouped() ? QCoreApplication::translate("KVNTree", "Ungrouped") : m_group;
    //: A group's folder: its name, the devices that answered, those that did not.
    setText(0, QCoreApplication::translate("KVNTree", "%1 (%2 / %3)")
                   .arg(name)
                   .arg(m_answering)
                   .arg(m_notAnswering));
    setToolTip(0, QCoreApplication::translate("KVNTree", "%1 answering, %2 not answering")
                      .arg(m_answering)
                      .arg(m_notAnswering));
}

bool KVNTreeFolder::operator<(const QTreeWidgetItem &other) const
{
    const KVNTreeFolder *folder = of(&other);
    if (folder == nullptr)
        return QTreeWidgetItem::operator<(other);
    if (isUngrouped() != folder->isUngrouped()) {
        const QTreeWidget *tree = treeWidget();
        const bool ascending =
            tree == nullptr || tree->header()->sortIndicatorOrder() == Qt::AscendingOrder;
        // A descending sort reverses the comparison, so the answer has to turn with it:
        // "Ungrouped" is the greater item when ascending and the smaller one when descending,
        // which puts it last both times.
        return isUngrouped() != ascending;
    }
    return m_group.localeAwareCompare(folder->m_group) < 0;
}
