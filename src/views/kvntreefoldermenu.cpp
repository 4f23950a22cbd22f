/*
 * Builds the folder menu once; without a named group the rename and delete actions stay null.
 */
#include "views/kvntreefoldermenu.h"

KVNTreeFolderMenu::KVNTreeFolderMenu(QWidget *tree, bool namedGroup)
    : QMenu(tree), m_newGroup(addAction(tr("&New group...")))
{
    if (!namedGroup)
        return;
    m_rename = addAction(tr("Re&name group..."));
    m_remove = addAction(tr("&Delete group"));
}
