#pragma once

#include <QMenu>

// The device tree's context menu on a group's folder: a new group, and for a named group
// renaming and deleting it (its devices stay, in no group).
class KVNTreeFolderMenu : public QMenu
{
    Q_OBJECT
public:
    KVNTreeFolderMenu(QWidget *tree, bool namedGroup);

    QAction *newGroup() const { return m_newGroup; }
    QAction *rename() const { return m_rename; }
    QAction *remove() const { return m_remove; }

private:
    QAction *m_newGroup;
    QAction *m_rename = nullptr;
    QAction *m_remove = nullptr;
};
