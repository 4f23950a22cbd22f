/*
 * Carries the main window from start-up to exit. The constructor builds the widgets, restores the
 * layout and arms a zero-delay timer, so that start() opens the database and schedules the first
 * reload once the event loop runs. Menu actions and the tree's own menu, through treeAction(), end
 * in the same slots. Those that change devices take the selected hosts, run a dialog and, when it
 * has done something, hand the hosts to reloadAfterAction(), which reads them again later through
 * one shared timer. quit() writes the layout back and may be reached more than once.
 */
#include "app/orragui.h"

#include "actions/backupdialog.h"
#include "actions/backupstore.h"
#include "actions/installationcheck.h"
#include "actions/installationpolicy.h"
#include "actions/installsettings.h"
#include "actions/kvnupdater.h"
#include "actions/prrebootdialog.h"
#include "app/log.h"
#include "base/appsettings.h"
#include "base/datadirectory.h"
#include "base/debuglog.h"
#include "base/uihooks.h"
#include "base/version.h"
#include "device/deviceoperations.h"
#include "device/hostresolver.h"
#include "device/kvninfo.h"
#include "device/requestlimits.h"
#include "discovery/finder.h"
#include "queues/database.h"
#include "queues/import2dialog.h"
#include "queues/packagedialog.h"
#include "queues/qaddialog.h"
#include "ui_orragui.h"
#include "update/ckvnupdatewizard.h"
#include "update/deviceversioncheck.h"
#include "update/managerupdatecheck.h"
#include "views/kvntree.h"
#include "views/kvntreemenu.h"
#include "views/devicehistorywidget.h"
#include "views/treefilter.h"
#include "views/windowrecords.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHostAddress>
#include <QLabel>
#include <QMessageBox>
#include <QStatusBar>
#include <QThread>
#include <QUrl>
#include <memory>

namespace {
// How long after an action the devices it touched are read again.
constexpr int actionReloadDelayMs = 30000;
// The pane button shows the right arrow while the properties pane is open and the left one while
// it is closed; readSettings() and toggleView() both keep to this.
const QString leftArrow = QStringLiteral(":/buttons/left_arrow.png");
const QString rightArrow = QStringLiteral(":/buttons/right_arrow.png");
// The first window shows a typical row of the default columns whole and fits a
// 1280 x 800 screen at its default place.
const QSize defaultSize(960, 540);
// How long a note stays in the status bar; the count starts afresh with each note.
constexpr int statusNoteMs = 5000;
} // namespace

// Objects created with this window as parent are deleted by Qt, so the raw pointers need no
// delete. m_ui owns only the struct of widget pointers, not the widgets themselves.
OrraGui::OrraGui(QWidget *parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::OrraGui>()), m_startTimer(new QTimer(this)),
      m_statusNote(new QLabel(this)), m_filterCount(new QLabel(this)),
      m_statusNoteTimer(new QTimer(this)),
      m_actionReloadTimer(new QTimer(this)), m_updateCheck(new ManagerUpdateCheck(this))
{
    AppSettings::readScopeFlag();
    m_ui->setupUi(this);
    setStyleSheet(QStringLiteral("QMainWindow, QSplitter {background-image: url(:gui/blue.png);}"));
    setWindowTitle(
        QStringLiteral("%1 %2").arg(QCoreApplication::applicationName(), displayVersion()));
    // Before the device list is read: what reading it has to say reaches the log.
    Log::attach(m_ui->logTree);
    // Needs the widgets from setupUi(): it hides panes, sets the button's icon and lets the tree
    // load its own settings.
    readSettings();

    // No device is selected yet, so both device menus start disabled until the tree's kvnsSelected
    // signal reports otherwise.
    setMenuEnabled(0, 0);
    Log::info(tr("Korvath KVN Manager started"));

    m_ui->buTest->hide();
    // Notes sit beside the status line, so that the refresh's progress does not wipe them.
    m_statusNote->setObjectName(QStringLiteral("lbStatusNote"));
    statusBar()->addPermanentWidget(m_statusNote);
    m_statusNoteTimer->setSingleShot(true);
    m_statusNoteTimer->setInterval(statusNoteMs);
    connect(m_statusNoteTimer, &QTimer::timeout, m_statusNote, &QLabel::clear);
    m_actionReloadTimer->setObjectName(QStringLiteral("actionReloadTimer"));
    m_actionReloadTimer->setSingleShot(true);
    m_actionReloadTimer->setInterval(actionReloadDelayMs);
    connect(m_actionReloadTimer, &QTimer::timeout, m_ui->kvnTree, &KVNTree::refresh);
    m_ui->actionRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    // Delete removes the selected devices while the device list has the focus, and only
    // then: the key means something else elsewhere.
    m_ui->actionRemove_from_view->setShortcut(QKeySequence::Delete);
    m_ui->actionRemove_from_view->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The shortcut's context is judged by the widgets the action belongs to, so the key works in
    // the tree only because the action is added to it here.
    m_ui->kvnTree->addAction(m_ui->actionRemove_from_view);
    connectActions();
    connectFleetTools();

    // Closing the last window ends the event loop by Qt's default, and the aboutToQuit connection
    // in main() then runs quit(), so the layout is still saved before an installer takes over.
    connect(m_updateCheck, &ManagerUpdateCheck::installerStarted, this, &QWidget::close);
    // Asked after readSettings(), which has let the tree load its settings. One preference governs
    // both checks: the manager's own runs in the first turn of the event loop, the one for device
    // software waits for a completed refresh.
    if (m_ui->kvnTree->preferenceValues().updateCheck) {
        QTimer::singleShot(0, this, &OrraGui::automaticCheckForUpdates);
        connect(m_ui->kvnTree, &KVNTree::requestsCompleted, this, &OrraGui::checkForNewKvnVersions);
    }

    // A zero timeout fires only once the event loop runs. By then main() has shown the window, so
    // start() can put up boxes over it and quit() has a loop to end.
    m_startTimer->setSingleShot(true);
    connect(m_startTimer, &QTimer::timeout, this, &OrraGui::start);
    m_startTimer->start(0);
}

OrraGui::~OrraGui()
{
    // The tree's rows go with the widgets below this part of the window; the filter's
    // counts of them must not reach it.
    m_ui->kvnTree->filter()->disconnect(this);
}

// Missing keys fall back to defaults: 960 x 540 at (200, 200) with both panes hidden. The splitter
// states go into members even when their pane stays hidden, so that toggleView() and toggleLog()
// can restore them later and quit() can write them back.
void OrraGui::readSettings()
{
    ScopedSettings settings;
    settings.beginGroup(QStringLiteral("MainWindow"));
    resize(settings.value(QStringLiteral("size"), defaultSize).toSize());
    move(settings.value(QStringLiteral("pos"), QPoint(200, 200)).toPoint());
    const bool infoVisible = settings.value(QStringLiteral("infovisible"), false).toBool();
    const bool logVisible = settings.value(QStringLiteral("logvisible"), false).toBool();
    m_splitterState = settings.value(QStringLiteral("splitter")).toByteArray();
    m_splitter2State = settings.value(QStringLiteral("splitter2")).toByteArray();
    settings.endGroup();

    settings.beginGroup(QStringLiteral("Config"));
    m_databaseDir = settings.value(QStringLiteral("databasedir")).toString();
    // If the fallback is empty as well, start() asks the user for a folder.
    if (m_databaseDir.isEmpty())
        m_databaseDir = AppSettings::dataDirectory(QStringLiteral("db"));
    m_downloadDir = settings.value(QStringLiteral("manualdir")).toString();
    settings.endGroup();

    if (infoVisible) {
        m_ui->buView->setIcon(QIcon(rightArrow));
    } else {
        m_ui->buView->setIcon(QIcon(leftArrow));
        m_ui->kvnInfo->hide();
        m_ui->infoPane->hide();
    }
    if (!logVisible)
        m_ui->logTree->hide();
    m_ui->actionShow_Eventlog->setChecked(logVisible);

    RequestLimits().apply();
    m_ui->kvnTree->loadSettings();
    m_ui->kvnTree->setView(infoVisible);
    // For a hidden pane the state waits in its member until the pane is shown; an empty state, as
    // on a first run, leaves the form's own layout in place.
    if (infoVisible && !m_splitterState.isEmpty())
        m_ui->splitter->restoreState(m_splitterState);
    if (logVisible && !m_splitter2State.isEmpty())
        m_ui->splitter_2->restoreState(m_splitter2State);
}

// What the tree or the properties pane can do alone is connected straight to them; what needs a
// dialog or the window's own state goes through a slot of this class.
void OrraGui::connectActions()
{
    KVNTree *tree = m_ui->kvnTree;
    connect(m_ui->actionPreferences, &QAction::triggered, tree, &KVNTree::preferences);
    connect(m_ui->actionShow_Eventlog, &QAction::triggered, this, &OrraGui::toggleLog);
    connect(m_ui->actionE_xit, &QAction::triggered, this, &OrraGui::quit);
    connect(m_ui->actionRefresh, &QAction::triggered, tree, &KVNTree::reload);
    connect(m_ui->actionAdd, &QAction::triggered, tree, &KVNTree::addKVN);
    connect(m_ui->actionSearch_KVNs, &QAction::triggered, this, &OrraGui::search);
    connect(m_ui->actionAdjust_columns, &QAction::triggered, tree, &KVNTree::adjust);
    connect(m_ui->actionRefreshKVN, &QAction::triggered, m_ui->kvnInfo, &KVNInfoWidget::refresh);
    connect(m_ui->actionRemove_from_view, &QAction::triggered, tree, &KVNTree::removeSelected);
    connect(m_ui->actionEnter_HTTP_password, &QAction::triggered, tree, &KVNTree::editKVN);
    connect(m_ui->actionOpen_Homepage, &QAction::triggered, this, &OrraGui::homepage);
    connect(m_ui->actionSoftware_update, &QAction::triggered, this, &OrraGui::swInstall);
    connect(m_ui->actionManage_backup, &QAction::triggered, this, &OrraGui::manageBackups);
    connect(m_ui->actionExport_settings, &QAction::triggered, this, &OrraGui::exportSettings);
    connect(m_ui->actionImport_queues_and_drivers, &QAction::triggered, this,
            &OrraGui::driverpackage);
    connect(m_ui->actionKvnUpdateCheck, &QAction::triggered, this, &OrraGui::startKvnUpdateWizard);
    connect(m_ui->actionReboot, &QAction::triggered, this, &OrraGui::reboot);
    connect(m_ui->actionOnline_Help, &QAction::triggered, this, &OrraGui::help);
    connect(m_ui->actionCheck_for_updates, &QAction::triggered, this,
            &OrraGui::manualCheckForUpdates);
    connect(m_ui->actionAbout, &QAction::triggered, this, &OrraGui::about);

    connect(m_ui->buView, &QToolButton::clicked, this, &OrraGui::toggleView);
    connect(tree, &KVNTree::doubleClicked, this, &OrraGui::openProperties);
    connect(tree, &KVNTree::clicked, m_ui->kvnInfo, &KVNInfoWidget::show);
    connect(tree, &KVNTree::clicked, m_ui->deviceHistory, &DeviceHistoryWidget::show);
    // Two separate channels: setStatus puts a short-lived message in the status line, while
    // statusMessage goes to the note label beside it, where addKVNs() can hold texts back.
    connect(tree, &KVNTree::setStatus, this, &OrraGui::setStatus);
    connect(tree, &KVNTree::statusMessage, this, &OrraGui::showStatusMessage);
    connect(tree, &KVNTree::kvnsSelected, this, &OrraGui::setMenuEnabled);
    connect(tree, &KVNTree::menuAction, this, &OrraGui::treeAction);
    connect(tree, &KVNTree::findRequested, this, &OrraGui::search);
}

// ---------------------------------------------------------------- start and quit

void OrraGui::start()
{
    // The timer is used twice: for start() and then, connected further down, for the tree's first
    // reload. Without this disconnect its second shot would run start() again.
    disconnect(m_startTimer, &QTimer::timeout, this, &OrraGui::start);
    if (m_databaseDir.isEmpty()) {
        QMessageBox::warning(
            this, tr("Initialization"),
            tr("Please select a directory to hold the local database and downloaded driver files."),
            QMessageBox::Ok);
        m_databaseDir = QFileDialog::getExistingDirectory(this, tr("Select database directory"),
                                                          QString(), QFileDialog::ShowDirsOnly);
        // Cancelling the folder dialog gives an empty string, and without a folder there is no
        // database to open.
        if (m_databaseDir.isEmpty()) {
            QMessageBox::warning(this, tr("Initialization"), tr("Cannot continue."),
                                 QMessageBox::Ok);
            // This slot runs from a timer, so a loop is running and quit() really ends it. The
            // return is still needed, because exit() only asks the loop to stop and the code below
            // would go on.
            quit();
            return;
        }
    }
    if (!openDatabase(m_databaseDir)) {
        QMessageBox::warning(this, tr("Database Initialization"),
                             tr("Failed to initialize database: %1").arg(lastDatabaseError()),
                             QMessageBox::Ok);
        quit();
        return;
    }
    WindowRecords::open(&m_records, m_databaseDir);
    connect(m_startTimer, &QTimer::timeout, m_ui->kvnTree, &KVNTree::reload);
    // Armed before the unfinished rollouts are offered: should that offer run a nested event loop,
    // the reload still comes after half a second.
    m_startTimer->start(500);
    offerUnfinishedRollouts();
}

// Reached from the exit action, from start() when it cannot go on, and from aboutToQuit. Ending
// the loop leads to aboutToQuit and so back here, and m_quitting makes that second call return
// before it saves again.
void OrraGui::quit()
{
    if (m_quitting)
        return;
    m_quitting = true;
    debugLog(0, "<9>== QUIT ==\n");
    {
        // The block ends this settings object before the tree saves its own settings below.
        ScopedSettings settings;
        settings.beginGroup(QStringLiteral("MainWindow"));
        // As in QSettings, removing the empty key clears the whole current group. Whatever is to
        // survive must therefore be written again below, including the splitter state of a pane
        // that is hidden now.
        settings.remove(QString());
        settings.setValue(QStringLiteral("size"), size());
        settings.setValue(QStringLiteral("pos"), pos());
        // The value stored here is the one readSettings() passes to the tree's setView() at the
        // next start.
        settings.setValue(QStringLiteral("infovisible"), m_ui->kvnTree->shortView());
        settings.setValue(QStringLiteral("logvisible"), m_ui->actionShow_Eventlog->isChecked());
        // A shown pane gives its current splitter state, a hidden one the state kept from when it
        // was last shown, so hiding a pane does not lose its size. isHidden() tells whether the
        // pane itself was hidden and stays right after the window has closed, when isVisible()
        // would be false for both panes.
        if (!m_ui->kvnInfo->isHidden())
            settings.setValue(QStringLiteral("splitter"), m_ui->splitter->saveState());
        else if (!m_splitterState.isEmpty())
            settings.setValue(QStringLiteral("splitter"), m_splitterState);
        if (!m_ui->logTree->isHidden())
            settings.setValue(QStringLiteral("splitter2"), m_ui->splitter_2->saveState());
        else if (!m_splitter2State.isEmpty())
            settings.setValue(QStringLiteral("splitter2"), m_splitter2State);
        settings.endGroup();

        settings.beginGroup(QStringLiteral("Config"));
        // This group is not cleared, so databasedir and other keys in it stay as they are, and an
        // empty m_downloadDir leaves the stored folder untouched.
        if (!m_downloadDir.isEmpty())
            settings.setValue(QStringLiteral("manualdir"), QDir::toNativeSeparators(m_downloadDir));
        debugLog(0, "<9>manualdir: %s\n",
                 m_downloadDir.isEmpty() ? "<EMPTY>" : qPrintable(m_downloadDir));
        settings.endGroup();
    }
    m_ui->kvnTree->saveSettings();
    // Outside an event loop there is nothing to end; exit() would only make the next
    // loop return at once.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(0);
}

// ---------------------------------------------------------------- panes and status

void OrraGui::toggleView()
{
    if (!m_ui->kvnInfo->isHidden()) {
        // Taken before anything is hidden, while the sizes still include the pane; the next
        // showing and quit() use it.
        m_splitterState = m_ui->splitter->saveState();
        m_ui->buView->setIcon(QIcon(leftArrow));
        m_ui->kvnInfo->hide();
        m_ui->infoPane->hide();
        m_ui->kvnTree->setView(false);
    } else {
        m_ui->kvnInfo->clear();
        if (!m_splitterState.isEmpty())
            m_ui->splitter->restoreState(m_splitterState);
        // Qualified because KVNInfoWidget has a show() of its own, connected to the tree's clicked
        // signal, which hides the one from QWidget.
        m_ui->kvnInfo->QWidget::show();
        m_ui->infoPane->show();
        m_ui->buView->setIcon(QIcon(rightArrow));
        m_ui->kvnTree->setView(true);
    }
}

// As the pane's own button followed by a double click would.
void OrraGui::openProperties(const QString &host)
{
    // Toggling only a hidden pane means that this call opens it and never closes it. The load has
    // to follow, because toggleView() clears the pane as it opens.
    if (m_ui->kvnInfo->isHidden())
        toggleView();
    m_ui->kvnInfo->forceLoad(host);
}

// Qt flips a checkable action before it emits triggered(), so isChecked() already gives the wanted
// state. The setChecked() call in readSettings() does not emit triggered() and so does not come
// here.
void OrraGui::toggleLog()
{
    if (m_ui->actionShow_Eventlog->isChecked()) {
        if (!m_splitter2State.isEmpty())
            m_ui->splitter_2->restoreState(m_splitter2State);
        m_ui->logTree->show();
    } else {
        // Saved before the log is hidden, for the same reason as in toggleView(): afterwards the
        // sizes no longer include it.
        m_splitter2State = m_ui->splitter_2->saveState();
        m_ui->logTree->hide();
    }
}

// The cases are tested in order. With o at 1 or more, only the password and software update stay
// on among the actions handled here, whatever n is. Otherwise n == 0 turns both menus off, and a
// larger n turns on four actions, with four more only for n == 1. So (2, 0) allows export, reboot,
// update and password but not backups or the homepage, while (2, 1) leaves update and password.
void OrraGui::setMenuEnabled(int n, int o)
{
    Ui::OrraGui &ui = *m_ui;
    auto enableMenus = [&ui](bool on) {
        ui.menuKVN->setEnabled(on);
        ui.menuAction->setEnabled(on);
    };
    if (o >= 1) {
        enableMenus(true);
        ui.actionEnter_HTTP_password->setEnabled(true);
        ui.actionSoftware_update->setEnabled(true);
        for (QAction *action :
             {ui.actionRefreshKVN, ui.actionOpen_Homepage, ui.actionImport_queues_and_drivers,
              ui.actionManage_backup, ui.actionExport_settings, ui.actionReboot})
            action->setEnabled(false);
    } else if (n == 0) {
        enableMenus(false);
    } else {
        enableMenus(true);
        for (QAction *action : {ui.actionExport_settings, ui.actionReboot, ui.actionSoftware_update,
                                ui.actionEnter_HTTP_password})
            action->setEnabled(true);
        // These are offered for a single device; manageBackups() and driverpackage() also return
        // by themselves when the selection is not exactly one.
        for (QAction *action : {ui.actionImport_queues_and_drivers, ui.actionManage_backup,
                                ui.actionRefreshKVN, ui.actionOpen_Homepage})
            action->setEnabled(n == 1);
    }
}

// The two numbers belong to the slot's signature and are not used; the text disappears after two
// seconds.
void OrraGui::setStatus(const QString &message, int, int)
{
    statusBar()->showMessage(message, 2000);
}

// While addKVNs() holds the status, texts are gathered instead of shown. Otherwise the new note
// replaces the old one, and starting the running timer again gives it the full five seconds, so
// the timeout of an earlier note cannot wipe it early.
void OrraGui::showStatusMessage(const QString &text)
{
    if (m_holdStatus) {
        m_heldStatus << text;
        return;
    }
    m_statusNote->setText(text);
    m_statusNoteTimer->start();
}

// The result of an action stays readable in the status line after its dialog has closed.
void OrraGui::showOutcome(const QString &action, const QString &outcome)
{
    // Both texts go in with one arg() call, so a percent sign and digit inside the action's name
    // are not taken for a placeholder.
    if (!outcome.isEmpty())
        showStatusMessage(tr("%1: %2").arg(action, outcome));
}

void OrraGui::about()
{
    QMessageBox box(this);
    box.setWindowTitle(tr("About") + QLatin1Char(' ') + QCoreApplication::applicationName());
    box.setText(tr("<b>%1</b> %2<br><br>Finds and manages Korvath KVN print servers.<br><br>"
                   "Copyright 2026 Korvath.")
                    .arg(QCoreApplication::applicationName(), displayVersion()));
    box.setIconPixmap(windowIcon().pixmap(64, 64));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

// The "language" setting names the folder under doc. Without it the installer's number decides:
// 1031 gives "de", and any other value, or none, gives "en". If the page for that language does
// not exist, the English one is opened instead.
void OrraGui::help()
{
    const QString documents = dataDirectory(QStringLiteral("doc"));
    const QString page = QStringLiteral("index.htm");
    ScopedSettings settings;
    QString language = settings.value(QStringLiteral("language")).toString();
    if (language.isEmpty())
        language = settings.value(QStringLiteral("Installer Language"), 0).toInt() == 1031
                       ? QStringLiteral("de")
                       : QStringLiteral("en");
    QString path = documents + QLatin1Char('/') + language + QLatin1Char('/') + page;
    debugLog(0, "<9>Try to open file %s\n", qPrintable(path));
    if (!QFileInfo::exists(path))
        path = documents + QStringLiteral("/en/") + page;
    statusBar()->showMessage(tr("Starting Browser"), 2000);
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        QMessageBox::warning(this, tr("Online Help"),
                             tr("No web browser started to show the help page %1.")
                                 .arg(QDir::toNativeSeparators(path)),
                             QMessageBox::Ok);
}

// ---------------------------------------------------------------- actions on devices

void OrraGui::treeAction(int action)
{
    debugLog(0, "<9>tree action %d\n", action);
    // The codes lead to the slots the window's menus use, so the same checks on the selection
    // apply on both ways. Two names differ from their slot: InstallQueues runs exportSettings()
    // and DuplicateQueues runs driverpackage().
    switch (action) {
    case KVNTreeMenu::InstallSoftware:
        swInstall();
        break;
    case KVNTreeMenu::Reboot:
        reboot();
        break;
    case KVNTreeMenu::InstallQueues:
        exportSettings();
        break;
    case KVNTreeMenu::Homepage:
        homepage();
        break;
    case KVNTreeMenu::EnterPassword:
        m_ui->kvnTree->editKVN();
        break;
    case KVNTreeMenu::ManageBackups:
        manageBackups();
        break;
    case KVNTreeMenu::DuplicateQueues:
        driverpackage();
        break;
    case KVNTreeMenu::Refresh:
        reload();
        break;
    case KVNTreeMenu::CheckForUpdates:
        startKvnUpdateWizard();
        break;
    default:
        // RemoveFromList: the tree removes its rows itself.
        break;
    }
}

// Handles the tree menu's refresh, for the selected hosts only: they are marked first, and
// refresh() then starts the reading. The window's own refresh action calls the tree's reload()
// instead.
void OrraGui::reload()
{
    const QStringList hosts = m_ui->kvnTree->selectedHosts();
    if (hosts.isEmpty())
        return;
    m_ui->kvnTree->markForReload(hosts);
    m_ui->kvnTree->refresh();
}

void OrraGui::homepage()
{
    for (const QString &host : m_ui->kvnTree->selectedHosts()) {
        // Opens one page for each selected host and stops at the first failure; going on without a
        // working browser would only repeat the box for the remaining hosts.
        if (!QDesktopServices::openUrl(
                QUrl(QStringLiteral("http://") + host +
                     DeviceOperations::uri(DeviceOperations::webInterface)))) {
            QMessageBox::warning(this, tr("Open Homepage"), tr("Failed to open default webbrowser"),
                                 QMessageBox::Ok);
            return;
        }
    }
}

// The tree says in the status line why it refuses a host; when several of the hosts are
// already listed, one line says so for all of them.
void OrraGui::addKVNs(QStringList &kvns)
{
    QStringList listedNotes;
    QStringList otherNotes;
    int alreadyListed = 0;
    // From here the tree's refusals, which arrive through showStatusMessage() while addHost() is
    // still running, collect in m_heldStatus. Shown directly, each would replace the one before
    // and only the last could be read.
    m_holdStatus = true;
    m_ui->kvnTree->beginAddingMany();
    for (const QString &host : std::as_const(kvns)) {
        // Has to be asked before addHost(), since afterwards a newly added host would count as
        // listed too.
        const bool listed = isListed(host);
        // Emptied for each host, so that what is held after addHost() belongs to this host alone
        // and can be sorted into the right list.
        m_heldStatus.clear();
        m_ui->kvnTree->addHost(host, false, QString());
        if (listed) {
            ++alreadyListed;
            listedNotes << m_heldStatus;
        } else {
            otherNotes << m_heldStatus;
        }
    }
    m_ui->kvnTree->endAddingMany();
    // The hold must end before the summary below, which goes through showStatusMessage() itself
    // and would otherwise be held as well.
    m_holdStatus = false;
    m_heldStatus.clear();
    // A single listed host keeps the tree's own wording. With three listed hosts and one refused
    // for another reason, the note has two parts: one line for the three, then the other reason
    // after a semicolon.
    if (alreadyListed > 1)
        listedNotes = QStringList{tr("%n devices are already in the list", "", alreadyListed)};
    const QStringList notes = listedNotes + otherNotes;
    if (!notes.isEmpty())
        showStatusMessage(notes.join(QStringLiteral("; ")));
    m_ui->kvnTree->refresh();
}

bool OrraGui::isListed(const QString &host) const
{
    return m_ui->kvnTree->listsAddress(HostResolver::parseDotted(host));
}

void OrraGui::search()
{
    Finder finder(this);
    finder.setListedAddresses(m_ui->kvnTree->listedAddresses());
    // addKVNs() takes its list by non-const reference, so this has to remain a direct call within
    // one thread. It runs while the finder is still open, inside exec().
    connect(&finder, &Finder::selected, this, &OrraGui::addKVNs);
    finder.exec();
    disconnect(&finder, &Finder::selected, this, &OrraGui::addKVNs);
}

// A selection with a device that is not compatible with the manager goes through
// KVNUpdater (those devices get the image in their old protocol, the others in the current
// one). After "Close" the devices are read again, and the refreshes that follow tell
// whether each device now runs the image's version.
void OrraGui::swInstall()
{
    const KVNTree::SelectedDevices devices = m_ui->kvnTree->selectedDevices();
    if (devices.hosts.isEmpty())
        return;
    std::unique_ptr<KVNInstaller> dialog;
    // KVNUpdater is used through the KVNInstaller pointer, so the rest of the method treats both
    // dialogs alike; only the list of incompatible devices has to be set while the exact type is
    // at hand.
    if (!devices.notCompatible.isEmpty()) {
        auto updater = std::make_unique<KVNUpdater>(this);
        updater->setNotCompatible(devices.notCompatible);
        dialog = std::move(updater);
    } else {
        dialog = std::make_unique<KVNInstaller>(this);
    }
    dialog->setDevices(devices.hosts, devices.table);
    // Done before the dialog runs, so that it already holds for devices that restart while the
    // dialog is open. It is not taken back when the user cancels.
    noteInstallation(devices.hosts);
    qint64 rollout = 0;
    // The lambda refers to the local variables, so the signal must not come after this method has
    // returned; the dialog that sends it is destroyed here too. An id of 0 means that no staged
    // installation was set up, and the dialog stays open.
    connect(dialog.get(), &KVNInstaller::stagedInstallationRequested, this, [&] {
        rollout = installInStages(dialog.get());
        if (rollout != 0)
            dialog->done(QDialog::Rejected);
    });
    const int result = dialog->exec();
    // Tested before the result, because the lambda closed the dialog as rejected. The rollout
    // window takes over, and no outcome is shown or reload scheduled here.
    if (rollout != 0) {
        openRolloutWindow(rollout);
        return;
    }
    // Shown before the result is looked at, so a dialog that was not accepted can still report
    // what it did.
    showOutcome(tr("Install software"), dialog->outcomeText());
    if (result != QDialog::Accepted)
        return;
    reloadAfterAction(devices.hosts);

    const QString version = dialog->image().deviceVersion();
    // Without a version in the image there is nothing to compare with, and without an installed
    // host nothing to watch.
    if (version.isEmpty() || dialog->installedHosts().isEmpty())
        return;
    // Lives longer than this method, since the devices answer only in later refreshes. The window
    // owns it, and it deletes itself once it has finished. The connections are made before
    // watch(), so that no result can come before someone listens.
    auto *check = new InstallationCheck(this);
    InstallSettings().applyTo(check);
    connect(m_ui->kvnTree, &KVNTree::refreshResult, check, &InstallationCheck::deviceRefreshed);
    connect(check, &InstallationCheck::deviceChecked, this,
            [this](const QString &host, bool ok, const QString &text) {
                // An empty text for a device that passed removes the tooltip an earlier failed
                // check may have left on its row.
                m_ui->kvnTree->setRowToolTip(host, ok ? QString() : text);
            });
    connect(check, &InstallationCheck::finished, check, &QObject::deleteLater);
    check->watch(dialog->installedHosts(), InstallationPolicy(dialog->image()).versionKey(),
                 version);
}

void OrraGui::reboot()
{
    // Taken once, before the dialog: the hosts marked afterwards are the ones the dialog was
    // given, even if the selection has changed meanwhile.
    const KVNTree::SelectedDevices devices = m_ui->kvnTree->selectedDevices();
    if (devices.hosts.isEmpty())
        return;
    PrRebootDialog dialog(this);
    dialog.setDevices(devices.hosts, devices.table);
    const int result = dialog.exec();
    showOutcome(tr("Reboot"), dialog.outcomeText());
    if (result == QDialog::Accepted)
        reloadAfterAction(devices.hosts);
}

// The devices restart or take up what they were sent: they are read again a while later.
void OrraGui::reloadAfterAction(const QStringList &hosts)
{
    m_ui->kvnTree->markForReload(hosts);
    // Starting a running timer begins the wait anew, so actions close together share one refresh.
    // After a reboot at 0 s and an installation that ends at 20 s, it comes at 50 s, not at 30 s.
    m_actionReloadTimer->start();
}

void OrraGui::exportSettings()
{
    const KVNTree::SelectedDevices devices = m_ui->kvnTree->selectedDevices();
    if (devices.hosts.isEmpty())
        return;
    // The dialog below gets a plain pointer to this record. Being declared first, the record is
    // destroyed last and stays valid for as long as the dialog exists.
    const std::unique_ptr<KVN> database = loadDatabase();
    const QString title = tr("Install queues and drivers");
    if (!database) {
        UiHooks::warning(this, title, tr("Failed to load information from database!"));
        return;
    }
    if (database->printerCount() == 0 && database->driverCount() == 0) {
        UiHooks::warning(this, title,
                         tr("First you need to duplicate queues and driver from an KVN into the "
                            "local database."));
        return;
    }
    // The tree does not refresh while the dialog runs. No return may be put between this call and
    // its counterpart after exec(), or refreshing would stay off.
    m_ui->kvnTree->setRefreshEnabled(false);
    QaDDialog dialog(this);
    dialog.setDatabase(database.get());
    dialog.setDevices(devices.hosts, devices.table);
    const int result = dialog.exec();
    m_ui->kvnTree->setRefreshEnabled(true);
    showOutcome(title, dialog.outcomeText());
    // Any result other than 0, which is QDialog::Rejected, counts as something sent.
    if (result != 0)
        reloadAfterAction(devices.hosts);
}

// Images go to the device's own folder, as the automatic downloads do, unless the user has
// chosen a folder of their own; older versions kept the shared backup folder as that choice,
// where images of different devices with the same name replaced each other.
void OrraGui::manageBackups()
{
    KVNTree *tree = m_ui->kvnTree;
    const QList<QTreeWidgetItem *> selection = tree->selectedItems();
    if (selection.size() != 1)
        return;
    // value(0) gives an empty string where first() would fail on an empty list.
    const QString host = tree->selectedHosts().value(0);
    // quit() stores the folder with native separators, so the two paths are compared as QDir
    // objects and not as strings: the same folder in another spelling is not taken for the user's
    // own choice.
    const bool ownChoice =
        !m_downloadDir.isEmpty() && QDir(m_downloadDir) != QDir(tree->backupDirectory());
    BackupDialog dialog(this, ownChoice
                                  ? m_downloadDir
                                  : BackupStore::deviceDirectory(tree->backupDirectory(), host));
    dialog.setDevice(host,
                     tree->itemTexts(selection.first(), {QStringLiteral("swversion")}).value(0));
    dialog.exec();
    // Remembered only when the user picked a folder in the dialog; otherwise the next call again
    // works out the folder from the device.
    if (dialog.directoryChosen())
        m_downloadDir = dialog.downloadDirectory();
}

// First of three steps: the device's record is loaded in the background, loadPackageDone()
// receives the result, and duplicatePackage() runs the dialogs. A set m_packageLoader means that a
// duplication is under way, and further requests are ignored until it is cleared.
void OrraGui::driverpackage()
{
    const QStringList hosts = m_ui->kvnTree->selectedHosts();
    if (hosts.size() != 1 || m_packageLoader)
        return;
    debugLog(0, "<9>Create Profile of kvn %s...\n", qPrintable(hosts.first()));
    m_packageLoader = std::make_unique<KVNInfo>(this);
    // Connected before load(), so that a result that comes at once is not missed.
    connect(m_packageLoader.get(), &KVNInfo::loaded, this, &OrraGui::loadPackageDone);
    m_packageLoader->load(hosts.first());
}

void OrraGui::loadPackageDone(bool error)
{
    debugLog(0, "<9>loadPackageDone: %s\n", error ? "ERROR" : "SUCCESS");
    if (!m_packageLoader)
        return;
    // One result is enough: a further signal from the loader would queue the dialogs a second
    // time.
    disconnect(m_packageLoader.get(), &KVNInfo::loaded, this, &OrraGui::loadPackageDone);
    if (error) {
        // This runs inside the loader's own signal: it goes once that has returned.
        m_packageLoader.release()->deleteLater();
        return;
    }
    // The dialogs run nested event loops: not inside the loader's signal.
    QMetaObject::invokeMethod(this, &OrraGui::duplicatePackage, Qt::QueuedConnection);
}

// Runs while m_packageLoader is still set, so that a second duplication waits for this one.
void OrraGui::duplicatePackage()
{
    if (!m_packageLoader)
        return;
    // A reference into the loader, not a copy, so the loader must stay until both dialogs are
    // done; it is released only in the last line.
    const KVN &record = m_packageLoader->record();
    PackageDialog selection(this);
    selection.setKVN(record);
    QStringList keys;
    // A cancelled selection leaves the keys empty, which skips the import just as an accepted but
    // empty one does.
    if (selection.exec() == QDialog::Accepted)
        keys = selection.selectedKeys();
    debugLog(0, "<9>%d queues and drivers selected\n", int(keys.size()));
    if (!keys.isEmpty()) {
        Import2Dialog import(this);
        import.setSource(record.name(), keys);
        if (import.exec() != QDialog::Accepted || import.hasError()) {
            debugLog(0, "<9>loading drivers - abort or error.\n");
            debugLog(0, "<9>read the contents from KVN failed.\n");
        }
    }
    // Frees the record and lets driverpackage() accept the next request, whether the import
    // succeeded, failed or was skipped.
    m_packageLoader.reset();
}

void OrraGui::startKvnUpdateWizard()
{
    debugLog(0, "<9>startKvnUpdateWizard()\n");
    const QString sizeKey = QStringLiteral("UpdateWizard/size");
    CKvnUpdateWizard wizard(this, false);
    ScopedSettings settings;
    if (settings.contains(sizeKey))
        wizard.resize(settings.value(sizeKey).toSize());
    const KVNTree::SelectedDevices devices = m_ui->kvnTree->selectedDevices();
    wizard.setDevices(devices.table);
    noteInstallation(devices.hosts);
    wizard.checkForUpdates();
    wizard.exec();
    if (wizard.width() >= 0 && wizard.height() >= 0)
        settings.setValue(sizeKey, wizard.size());
    QStringList updated;
    const QMap<QString, bool> results = wizard.results();
    for (auto it = results.cbegin(); it != results.cend(); ++it) {
        // False counts as updated here: with A mapped to false and B to true, only A is read
        // again.
        if (!it.value())
            updated << it.key();
    }
    if (!updated.isEmpty())
        reloadAfterAction(updated);
}

void OrraGui::manualCheckForUpdates()
{
    checkForUpdates(false);
}

void OrraGui::automaticCheckForUpdates()
{
    checkForUpdates(true);
}

// Silent is true for the check at start-up and false for the one the user asks for in the menu.
void OrraGui::checkForUpdates(bool silent)
{
    m_updateCheck->checkForUpdates(silent);
}

void OrraGui::checkForNewKvnVersions()
{
    debugLog(0, "<9>checkForNewKvnVersions()\n");
    // Once per run: after the first refresh that has completed.
    disconnect(m_ui->kvnTree, &KVNTree::requestsCompleted, this, &OrraGui::checkForNewKvnVersions);
    // Lives past this slot, because its answer comes later through checkDone; the window is its
    // parent in case it never comes.
    m_checkWizard = new DeviceVersionCheck(this);
    connect(m_checkWizard, &DeviceVersionCheck::checkDone, this, &OrraGui::showUpdateIcons);
    m_checkWizard->start();
}

void OrraGui::showUpdateIcons()
{
    debugLog(0, "<9>showUpdateIcons()\n");
    // The pointer turns null by itself once the check has been deleted, so a late call ends here.
    if (!m_checkWizard)
        return;
    m_ui->kvnTree->offerUpdates(m_checkWizard->availableVersions());
    // This runs inside the check's own signal, so it may be deleted only after control has
    // returned to the event loop. The versions are read before that.
    m_checkWizard->deleteLater();
}
