// The device tree's groups: a folder for each group at the top of the tree, one more for
// the devices in no group, and the moves between them by the context menu and by drag and
// drop. Every change goes into the stored list's journal at once.
#include "views/kvntree.h"

#include "base/uihooks.h"
#include "fleet/devicelist.h"
#include "views/kvntreefolder.h"
#include "views/kvntreefoldermenu.h"
#include "views/kvntreeitem.h"

#include <QDrag>
#include <QDropEvent>
#include <QMimeData>

namespace {

// The hosts of the dragged rows, one a line.
const QString hostsMimeType = QStringLiteral("application/x-kvnmanager-hosts");
constexpr int iconWidth = 20;

} // namespace

int KVNTree::iconColumnWidth() const
{
    // A row in a folder is indented twice: the folder's decoration, then its own level.
    return m_folders.isEmpty() ? iconWidth : iconWidth + 2 * indentation();
}

KVNTreeFolder *KVNTree::folder(const QString &group) const
{
    return m_folders.value(group);
}

QString KVNTree::groupOfRow(const QTreeWidgetItem *row) const
{
    const KVNTreeFolder *folder = KVNTreeFolder::of(row ? row->parent() : nullptr);
    return folder ? folder->group() : QString();
}

// The stored groups, those this tree does not show yet; the journal has them already.
void KVNTree::loadGroups(const QStringList &names)
{
    for (const QString &name : names) {
        if (!m_groupNames.contains(name)) {
            m_groupNames.append(name);
            addFolder(name);
        }
    }
}

KVNTreeFolder *KVNTree::addFolder(const QString &group)
{
    if (m_folders.isEmpty() && !group.isEmpty())
        enterGroupMode();
    auto *folder = new KVNTreeFolder(group);
    m_folders.insert(group, folder);
    addTopLevelItem(folder);
    folder->setFirstColumnSpanned(true);
    folder->setExpanded(true);
    scheduleFolderCounts();
    return folder;
}

// A row taken out of the tree leaves the selection; the rows the user had in hand stay
// selected wherever they go.
void KVNTree::keepingSelection(const std::function<void()> &change)
{
    const QList<QTreeWidgetItem *> selected = selectedItems();
    change();
    for (QTreeWidgetItem *row : selected)
        row->setSelected(true);
}

// The first group: every row goes into the folder of the devices in no group.
void KVNTree::enterGroupMode()
{
    keepingSelection([this] {
        const QList<QTreeWidgetItem *> rows = invisibleRootItem()->takeChildren();
        addFolder(QString())->addChildren(rows);
    });
    setRootIsDecorated(true);
    setColumnWidth(0, iconColumnWidth());
}

// The last group has gone: the rows are at the top again, as without groups.
void KVNTree::leaveGroupMode()
{
    keepingSelection([this] {
        KVNTreeFolder *ungrouped = m_folders.take(QString());
        const QList<QTreeWidgetItem *> rows = ungrouped->takeChildren();
        // Out of the tree first: an item that leaves the tree as it is destroyed is no
        // longer a folder by then, and the tree's signals would see it half gone.
        delete takeTopLevelItem(indexOfTopLevelItem(ungrouped));
        addTopLevelItems(rows);
    });
    setRootIsDecorated(false);
    setColumnWidth(0, iconColumnWidth());
}

void KVNTree::placeRow(KVNTreeItem *item, const QString &group)
{
    if (m_folders.isEmpty()) {
        addTopLevelItem(item);
        return;
    }
    KVNTreeFolder *target = m_folders.value(group);
    (target ? target : m_folders.value(QString()))->addChild(item);
    scheduleFolderCounts();
}

bool KVNTree::createGroup(const QString &name)
{
    const QString group = name.trimmed();
    if (group.isEmpty() || m_groupNames.contains(group))
        return false;
    m_groupNames.append(group);
    addFolder(group);
    m_deviceList->noteGroupCreated(group);
    return true;
}

bool KVNTree::renameGroup(const QString &name, const QString &newName)
{
    const QString group = newName.trimmed();
    KVNTreeFolder *folder = name.isEmpty() ? nullptr : m_folders.value(name);
    if (folder == nullptr || group.isEmpty() || m_groupNames.contains(group))
        return false;
    m_groupNames[m_groupNames.indexOf(name)] = group;
    m_folders.remove(name);
    m_folders.insert(group, folder);
    folder->setGroup(group);
    m_deviceList->noteGroupRenamed(name, group);
    return true;
}

bool KVNTree::deleteGroup(const QString &name)
{
    KVNTreeFolder *folder = name.isEmpty() ? nullptr : m_folders.take(name);
    if (folder == nullptr)
        return false;
    m_groupNames.removeAll(name);
    keepingSelection([this, folder] {
        const QList<QTreeWidgetItem *> rows = folder->takeChildren();
        delete takeTopLevelItem(indexOfTopLevelItem(folder));
        m_folders.value(QString())->addChildren(rows);
    });
    m_deviceList->noteGroupDeleted(name);
    if (m_groupNames.isEmpty())
        leaveGroupMode();
    scheduleFolderCounts();
    return true;
}

void KVNTree::moveToGroup(const QStringList &hosts, const QString &group)
{
    KVNTreeFolder *target = m_folders.value(group);
    if (target == nullptr)
        return;
    const QSet<QString> moving(hosts.cbegin(), hosts.cend());
    keepingSelection([&] {
        for (KVNTreeFolder *from : std::as_const(m_folders)) {
            if (from == target)
                continue;
            for (int i = from->childCount() - 1; i >= 0; --i) {
                auto *row = static_cast<KVNTreeItem *>(from->child(i));
                if (!moving.contains(row->host))
                    continue;
                target->addChild(from->takeChild(i));
                m_deviceList->noteMoved(row->host, group);
            }
        }
    });
    scheduleFolderCounts();
}

void KVNTree::scheduleFolderCounts()
{
    if (!m_folders.isEmpty())
        m_folderCounts.start(0);
}

void KVNTree::updateFolderCounts()
{
    for (KVNTreeFolder *folder : std::as_const(m_folders))
        folder->updateCounts();
}

// ---------------------------------------------------------------- asking the user

QString KVNTree::askNewGroup()
{
    QString name;
    if (!UiHooks::askText(this, tr("New Group"), tr("Name of the new group:"), &name))
        return QString();
    name = name.trimmed();
    if (name.isEmpty())
        return QString();
    if (!createGroup(name)) {
        UiHooks::warning(this, tr("New Group"),
                         tr("There is a group named \"%1\" already.").arg(name));
        return QString();
    }
    return name;
}

void KVNTree::askRenameGroup(const QString &name)
{
    QString newName = name;
    if (!UiHooks::askText(this, tr("Rename Group"), tr("New name of the group \"%1\":").arg(name),
                          &newName))
        return;
    newName = newName.trimmed();
    if (newName.isEmpty() || newName == name)
        return;
    if (!renameGroup(name, newName)) {
        UiHooks::warning(this, tr("Rename Group"),
                         tr("There is a group named \"%1\" already.").arg(newName));
    }
}

void KVNTree::askDeleteGroup(const QString &name)
{
    const KVNTreeFolder *folder = m_folders.value(name);
    if (folder == nullptr)
        return;
    if (UiHooks::question(this, tr("Delete Group"),
                          tr("Delete the group \"%1\"? Its %n device(s) stay in the list, in "
                             "no group.",
                             nullptr, folder->childCount())
                              .arg(name)))
        deleteGroup(name);
}

void KVNTree::openFolderMenu(const QPoint &globalPos, KVNTreeFolder *folder)
{
    const QString group = folder->group();
    KVNTreeFolderMenu menu(this, !folder->isUngrouped());
    QAction *chosen = menu.exec(globalPos);
    if (chosen == nullptr)
        return;
    if (chosen == menu.newGroup())
        askNewGroup();
    else if (chosen == menu.rename())
        askRenameGroup(group);
    else if (chosen == menu.remove())
        askDeleteGroup(group);
}

// ---------------------------------------------------------------- drag and drop

QStringList KVNTree::mimeTypes() const
{
    return {hostsMimeType};
}

QMimeData *KVNTree::mimeData(const QList<QTreeWidgetItem *> &items) const
{
    QStringList hosts;
    for (const QTreeWidgetItem *item : items) {
        if (KVNTreeFolder::of(item) == nullptr)
            hosts << static_cast<const KVNTreeItem *>(item)->host;
    }
    auto *data = new QMimeData;
    data->setData(hostsMimeType, hosts.join(QLatin1Char('\n')).toUtf8());
    return data;
}

// The drop moves the rows itself: the view must not take them out as the source of a move.
void KVNTree::startDrag(Qt::DropActions)
{
    const QList<QTreeWidgetItem *> rows = selectedItems();
    if (rows.isEmpty())
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(mimeData(rows));
    drag->exec(Qt::MoveAction);
}

// A folder, or the folder of the row under the position.
KVNTreeFolder *KVNTree::dropTarget(const QPoint &position) const
{
    QTreeWidgetItem *item = itemAt(position);
    if (KVNTreeFolder *folder = KVNTreeFolder::of(item))
        return folder;
    return KVNTreeFolder::of(item ? item->parent() : nullptr);
}

void KVNTree::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasFormat(hostsMimeType))
        QTreeWidget::dragEnterEvent(event);
    else
        event->ignore();
}

void KVNTree::dragMoveEvent(QDragMoveEvent *event)
{
    QTreeWidget::dragMoveEvent(event); // scrolls near the edges
    if (event->mimeData()->hasFormat(hostsMimeType) && dropTarget(event->position().toPoint()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void KVNTree::dropEvent(QDropEvent *event)
{
    stopAutoScroll();
    setState(NoState);
    KVNTreeFolder *target = dropTarget(event->position().toPoint());
    if (target == nullptr || !event->mimeData()->hasFormat(hostsMimeType)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    const QString hosts = QString::fromUtf8(event->mimeData()->data(hostsMimeType));
    moveToGroup(hosts.split(QLatin1Char('\n'), Qt::SkipEmptyParts), target->group());
}
