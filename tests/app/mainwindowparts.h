#pragma once

#include "app/orragui.h"
#include "namedchild.h"
#include "views/kvninfowidget.h"
#include "views/kvntree.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>

// The main window's panes, buttons, menus and the entries the tests read, found by the names
// its form gives them.
struct MainWindowParts
{
    explicit MainWindowParts(const OrraGui &window)
        : kvnTree(namedChild<KVNTree>(&window, "kvnTree")),
          kvnInfo(namedChild<KVNInfoWidget>(&window, "kvnInfo")),
          logTree(namedChild<QTreeWidget>(&window, "logTree")),
          buView(namedChild<QToolButton>(&window, "buView")),
          buTest(namedChild<QToolButton>(&window, "buTest")),
          splitter(namedChild<QSplitter>(&window, "splitter")),
          menubar(namedChild<QMenuBar>(&window, "menubar")),
          menuFile(namedChild<QMenu>(&window, "menuFile")),
          menuList(namedChild<QMenu>(&window, "menuList")),
          menuKVN(namedChild<QMenu>(&window, "menuKVN")),
          menuAction(namedChild<QMenu>(&window, "menuAction")),
          menuHelp(namedChild<QMenu>(&window, "menuHelp")),
          actionE_xit(namedChild<QAction>(&window, "actionE_xit")),
          actionRefresh(namedChild<QAction>(&window, "actionRefresh")),
          actionRemove_from_view(namedChild<QAction>(&window, "actionRemove_from_view")),
          actionShow_Eventlog(namedChild<QAction>(&window, "actionShow_Eventlog")),
          actionKvnUpdateCheck(namedChild<QAction>(&window, "actionKvnUpdateCheck")),
          actionOnline_Help(namedChild<QAction>(&window, "actionOnline_Help"))
    {
    }

    KVNTree *kvnTree;
    KVNInfoWidget *kvnInfo;
    QTreeWidget *logTree;
    QToolButton *buView; // shows and hides the properties pane
    QToolButton *buTest; // always hidden
    QSplitter *splitter; // the device tree beside the properties pane
    QMenuBar *menubar;
    QMenu *menuFile;
    QMenu *menuList;
    QMenu *menuKVN;
    QMenu *menuAction;
    QMenu *menuHelp;
    QAction *actionE_xit;
    QAction *actionRefresh;
    QAction *actionRemove_from_view;
    QAction *actionShow_Eventlog;
    QAction *actionKvnUpdateCheck;
    QAction *actionOnline_Help;
};

// Chooses the main window's menu entry with this name, as a click on it does.
inline void triggerAction(const OrraGui &window, const QString &name)
{
    namedChild<QAction>(&window, name)->trigger();
}
