/*
 * Drives a search for appliances over the ticked address ranges and hands the chosen finds to the
 * listener of selected(). The server works asynchronously: start() queues the ranges and starts
 * it, its signals move the progress counters and add result rows, and done() or cancel() ends the
 * run. One button starts and cancels, so setRunning() has to follow every change of state.
 * Progress rests on shared counters that startProgress() must reset before the first signal
 * arrives. Ranges live in the tree widget itself, are read from the settings on construction and
 * written back on destruction.
 */
#include "discovery/finder.h"

#include "base/appsettings.h"
#include "base/debuglog.h"
#include "discovery/iprange.h"
#include "discovery/rangedlg.h"
#include "discovery/server.h"
#include "ui_finder.h"

#include <QKeyEvent>
#include <QTimer>

#include <limits>

namespace {

// These names are the storage keys of the saved ranges; changing one leaves the ranges users have
// already saved unread.
const char settingsGroup[] = "Finder";
const char rangesArray[] = "ranges";

// The From column also carries the row's check box, which decides whether start() searches the
// range. The dash is decoration and is never read back.
enum RangeColumn { FromColumn = 0, DashColumn = 1, ToColumn = 2 };

// "m:ss", or "h:mm:ss" from an hour on.
QString clockText(qint64 milliseconds)
{
    // Rounds to the nearest second and treats a negative time as zero. For example, 3725400 ms
    // become 3725 s, shown as "1:02:05", while 59600 ms become 60 s, shown as "1:00".
    const qint64 seconds = (qMax<qint64>(milliseconds, 0) + 500) / 1000;
    const QLatin1Char zero('0');
    if (seconds < 3600)
        return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, zero);
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, zero)
        .arg(seconds % 60, 2, 10, zero);
}

} // namespace

Finder::Finder(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::Finder>()), m_server(new Server(this)),
      m_clock(new QTimer(this))
{
    ui->setupUi(this);
    setWindowTitle(tr("Find KVNs"));
    ui->lbAction->clear();
    ui->lbIP->clear();
    ui->twRanges->setColumnCount(3);
    ui->twRanges->setHeaderHidden(true);
    ui->buEditRange->setEnabled(false);
    ui->buRemoveRange->setEnabled(false);
    ui->pbProgress->hide();
    ui->buStart->setDefault(true);
    // The filter sees Enter in the result list before the dialog passes it to its default button.
    ui->twKVN->installEventFilter(this);
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &Finder::showProgress);

    connect(ui->buAddRange, &QPushButton::clicked, this, &Finder::addRange);
    connect(ui->buEditRange, &QPushButton::clicked, this, &Finder::editRange);
    connect(ui->buRemoveRange, &QPushButton::clicked, this, &Finder::removeRanges);
    connect(ui->buAdd, &QPushButton::clicked, this, &Finder::add);
    connect(ui->buAddAll, &QPushButton::clicked, this, &Finder::addAll);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(ui->twRanges, &QTreeWidget::itemSelectionChanged, this, &Finder::checkSelected);
    connect(ui->twKVN, &QTreeWidget::itemSelectionChanged, this, &Finder::checkSelectedKVNs);
    // Makes the first connection of the start button; until this call a click on it does nothing.
    setRunning(false);

    // The scanned signal is left out here on purpose: start() connects it for the length of one
    // run, and done() and cancel() take it away again.
    connect(m_server, &Server::rangeStarted, this, &Finder::rangeStarted);
    connect(m_server, &Server::found, this, &Finder::found);
    connect(m_server, &Server::done, this, qOverload<>(&Finder::done));
    connect(m_server, &Server::allmostDone, this, &Finder::allmostDone);

    loadRanges();
    for (int column = 0; column < 3; ++column)
        ui->twRanges->resizeColumnToContents(column);
}

// Changes to the ranges and their ticks reach the settings here, not when they are made. The body
// runs while the widgets still exist, which saveRanges() needs because it reads the rows from the
// tree.
Finder::~Finder()
{
    if (m_server->isActive())
        m_server->cancel();
    saveRanges();
}

void Finder::loadRanges()
{
    ScopedSettings settings;
    settings.beginGroup(QLatin1String(settingsGroup));
    const int count = settings.beginReadArray(QLatin1String(rangesArray));
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        // The texts go into the row unchecked; start() parses them when the range is used. An
        // entry without a stored tick comes back unticked.
        appendRange(settings.value(QStringLiteral("from")).toString(),
                    settings.value(QStringLiteral("to")).toString(),
                    settings.value(QStringLiteral("active"), false).toBool());
    }
    settings.endArray();
    settings.endGroup();
}

void Finder::saveRanges() const
{
    ScopedSettings settings;
    settings.beginGroup(QLatin1String(settingsGroup));
    // A shorter list must not leave the old tail entries behind.
    settings.remove(QLatin1String(rangesArray));
    settings.beginWriteArray(QLatin1String(rangesArray));
    // The row number is the array index, so the ranges come back in the order shown.
    for (int i = 0; i < ui->twRanges->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = ui->twRanges->topLevelItem(i);
        settings.setArrayIndex(i);
        settings.setValue(QStringLiteral("from"), item->text(FromColumn));
        settings.setValue(QStringLiteral("to"), item->text(ToColumn));
        settings.setValue(QStringLiteral("active"), item->checkState(FromColumn) == Qt::Checked);
    }
    settings.endArray();
    settings.endGroup();
}

QTreeWidgetItem *Finder::appendRange(const QString &from, const QString &to, bool active)
{
    // Constructing the item with the tree as parent appends it and gives the tree ownership, so no
    // caller has to insert or delete it.
    auto *item = new QTreeWidgetItem(ui->twRanges, {from, QStringLiteral("-"), to});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(FromColumn, active ? Qt::Checked : Qt::Unchecked);
    return item;
}

void Finder::setRunning(bool running)
{
    // Drops whichever of start() and cancel() was connected before. Without this a click would run
    // both after the first change of state, and repeated calls would pile up connections.
    disconnect(ui->buStart, &QPushButton::clicked, this, nullptr);
    if (running) {
        ui->buStart->setText(tr("Cancel"));
        connect(ui->buStart, &QPushButton::clicked, this, &Finder::cancel);
    } else {
        ui->buStart->setText(tr("Start"));
        connect(ui->buStart, &QPushButton::clicked, this, &Finder::start);
    }
}

void Finder::start()
{
    debugLog(0, "<14>Start finding KVNs ...\n");
    // A search already under way would take these ranges into its own list.
    if (m_server->isActive())
        return;
    // Kept apart from the number of accepted ranges: a ticked range that the server refuses still
    // counts as ticked, so the hint about ticking ranges does not appear for it.
    bool ticked = false;
    qint64 total = 0;
    int ranges = 0;
    for (int i = 0; i < ui->twRanges->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = ui->twRanges->topLevelItem(i);
        if (item->checkState(FromColumn) != Qt::Checked)
            continue;
        ticked = true;
        const QHostAddress from = IpRange::parseAddress(item->text(FromColumn));
        const QHostAddress to = IpRange::parseAddress(item->text(ToColumn));
        // Refused ranges add nothing to the totals, because no ticks will be spent on them.
        if (m_server->addRange(from, to)) {
            total += IpRange(from, to).count();
            ++ranges;
        }
    }
    if (!ticked) {
        ui->lbAction->setText(tr("No range is ticked: tick the ranges to search."));
        ui->lbIP->clear();
        return;
    }
    // The counters must be reset and scanned connected before the search starts, or the first
    // signals could be lost or counted into the previous run's figures.
    startProgress(total, ranges);
    setRunning(true);
    connect(m_server, &Server::scanned, this, &Finder::scanned, Qt::UniqueConnection);
    m_server->startSearch();
}

void Finder::startProgress(qint64 total, int ranges)
{
    m_total = total;
    m_asked = 0;
    // Two ranges of 254 addresses give 508 + 2 = 510 ticks. The 508 scanned signals and the start
    // of the second range use up 509, and allmostDone() clears the last one.
    m_ticksLeft = total + ranges;
    m_rangesStarted = 0;
    m_waiting = false;
    const qint64 largest = std::numeric_limits<int>::max();
    // The lower bound of 1 matters when total is 0, since a progress bar with the range 0 to 0
    // shows a busy indicator. The upper bound is there because the bar counts in int while the
    // total may be larger.
    ui->pbProgress->setRange(0, int(qBound(qint64(1), total, largest)));
    ui->pbProgress->show();
    showProgress();
}

// Addresses asked of all and, while the search runs, the time it still takes at the
// engine's pace: a tick per address and per range, then the wait for late replies.
void Finder::showProgress()
{
    // Up to the int limit the maximum equals the total, so the value is simply the number asked.
    // Above it the value is scaled down: half of the addresses asked gives half of the maximum. A
    // total of 0 would divide by zero and is handled apart.
    const int maximum = ui->pbProgress->maximum();
    const bool running = m_server->isActive();
    if (m_total > 0)
        ui->pbProgress->setValue(int(m_asked * maximum / m_total));
    else
        ui->pbProgress->setValue(running ? 0 : maximum);
    if (!running) {
        ui->pbProgress->setFormat(tr("%1 of %2 addresses asked").arg(m_asked).arg(m_total));
        return;
    }
    // During the final wait no ticks are left to count, so the time comes from the deadline set in
    // allmostDone().
    const qint64 left =
        m_waiting ? m_waitEnd.remainingTime()
                  : m_ticksLeft * Server::TickMilliseconds + Server::FinalTimeoutSeconds * 1000;
    ui->pbProgress->setFormat(tr("%1 of %2 addresses asked, about %3 left")
                                  .arg(m_asked)
                                  .arg(m_total)
                                  .arg(clockText(left)));
}

void Finder::rangeStarted(QString range, int total)
{
    Q_UNUSED(total)
    ui->lbAction->setText(tr("Scanning %1 ...").arg(range));
    ui->lbIP->clear();
    // The tick that found the range before used up has passed.
    if (++m_rangesStarted > 1)
        --m_ticksLeft;
    showProgress();
}

void Finder::scanned(QString ip)
{
    ui->lbIP->setText(ip);
    ++m_asked;
    --m_ticksLeft;
    showProgress();
}

void Finder::allmostDone()
{
    ui->lbAction->setText(tr("Waiting for late responses ..."));
    ui->lbIP->clear();
    m_ticksLeft = 0;
    m_waiting = true;
    m_waitEnd.setRemainingTime(Server::FinalTimeoutSeconds * 1000);
    // Progress is otherwise redrawn as addresses are scanned; during the wait this timer redraws
    // it once a second so that the remaining time counts down.
    m_clock->start();
    showProgress();
}

void Finder::done()
{
    debugLog(0, "<14>received signal from server - search complete\n");
    // A scanned signal arriving after the end must not change the counters or the address label.
    // cancel() does the same.
    disconnect(m_server, &Server::scanned, this, &Finder::scanned);
    ui->lbAction->setText(tr("Search complete."));
    ui->lbIP->clear();
    for (int column = 0; column < ui->twKVN->columnCount(); ++column)
        ui->twKVN->resizeColumnToContents(column);
    setRunning(false);
    m_clock->stop();
    m_waiting = false;
    showProgress();
}

// Devices found so far stay in the result list, and the bar keeps the count reached.
void Finder::cancel()
{
    if (m_server->isActive())
        m_server->cancel();
    disconnect(m_server, &Server::scanned, this, &Finder::scanned);
    ui->lbIP->setText(tr("Canceled"));
    setRunning(false);
    m_clock->stop();
    m_waiting = false;
    showProgress();
}

void Finder::found(Device device)
{
    debugLog(0, "<14>found %s, %s, %s, %s, type %s\n", qPrintable(device.ip),
             qPrintable(device.hostName), qPrintable(device.defaultName),
             qPrintable(device.swVersion), qPrintable(device.typeCode));
    // One row per address: a repeated reply, or one from a later search, leaves the first row as
    // it is. Results are not cleared between searches.
    for (int i = 0; i < ui->twKVN->topLevelItemCount(); ++i) {
        if (ui->twKVN->topLevelItem(i)->text(0) == device.ip)
            return;
    }
    auto *item = new QTreeWidgetItem(
        ui->twKVN, {device.ip, device.hostName, device.defaultName, device.swVersion});
    if (isListed(device.ip))
        markListed(item);
    updateAddAll();
}

// "Add all" has something to do only while a found device is not in the list yet.
void Finder::updateAddAll()
{
    bool anyNew = false;
    for (int i = 0; i < ui->twKVN->topLevelItemCount() && !anyNew; ++i)
        anyNew = !isListed(ui->twKVN->topLevelItem(i)->text(0));
    ui->buAddAll->setEnabled(anyNew);
}

void Finder::setListedAddresses(const QStringList &addresses)
{
    m_listed.clear();
    for (const QString &text : addresses) {
        // Entries that are not plain IP addresses, such as host names, give a null address and are
        // left out, so they cannot match a found device.
        const QHostAddress address(text);
        if (!address.isNull())
            m_listed << address;
    }
    for (int i = 0; i < ui->twKVN->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = ui->twKVN->topLevelItem(i);
        if (isListed(item->text(0)))
            markListed(item);
    }
    updateAddAll();
}

bool Finder::isListed(const QString &ip) const
{
    // Compares parsed addresses rather than texts. A text that does not parse counts as not
    // listed.
    const QHostAddress address(ip);
    return !address.isNull() && m_listed.contains(address);
}

// Changes the look and the tooltip but not the item's flags, so a marked row can still be selected
// and handed over again.
void Finder::markListed(QTreeWidgetItem *item)
{
    const QString note = tr("%1 is already in the list").arg(item->text(0));
    for (int column = 0; column < ui->twKVN->columnCount(); ++column) {
        item->setToolTip(column, note);
        item->setForeground(column, palette().brush(QPalette::Disabled, QPalette::Text));
    }
}

// Hands the rows' addresses over; from then on they are in the list.
void Finder::hand(const QList<QTreeWidgetItem *> &items)
{
    if (items.isEmpty())
        return;
    QStringList hosts;
    for (const QTreeWidgetItem *item : items)
        hosts << item->text(0);
    // The rows are used again after this signal, so a directly connected receiver must not remove
    // them. It may call setListedAddresses(), which is why each address is checked below before it
    // is appended.
    emit selected(hosts);
    for (QTreeWidgetItem *item : items) {
        if (!isListed(item->text(0)))
            m_listed << QHostAddress(item->text(0));
        markListed(item);
    }
    updateAddAll();
}

void Finder::add()
{
    hand(ui->twKVN->selectedItems());
}

void Finder::addAll()
{
    QList<QTreeWidgetItem *> items;
    for (int i = 0; i < ui->twKVN->topLevelItemCount(); ++i)
        items << ui->twKVN->topLevelItem(i);
    hand(items);
}

bool Finder::eventFilter(QObject *watched, QEvent *event)
{
    // Enter on chosen results adds them rather than starting another search.
    if (watched == ui->twKVN && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // With nothing selected the key goes on to the dialog, where it can press the default
        // button: Start, or Cancel during a search.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
            !ui->twKVN->selectedItems().isEmpty()) {
            add();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Finder::checkSelected()
{
    const qsizetype count = ui->twRanges->selectedItems().size();
    // Editing works on one row, the first selected, so the button needs exactly one; removing
    // takes any number.
    ui->buEditRange->setEnabled(count == 1);
    ui->buRemoveRange->setEnabled(count >= 1);
}

void Finder::checkSelectedKVNs()
{
    ui->buAdd->setEnabled(!ui->twKVN->selectedItems().isEmpty());
}

void Finder::removeRanges()
{
    // The selection is returned as a separate list, so the rows can be deleted while it is walked;
    // each deleted item takes itself out of the tree.
    qDeleteAll(ui->twRanges->selectedItems());
}

void Finder::addRange()
{
    RangeDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The dialog accepts only a valid range and has said what is wrong with any other.
    const IpRange range(dialog.from(), dialog.to());
    if (!range.isValid())
        return;
    // A new range starts out ticked, ready for the next search.
    appendRange(range.first().toString(), range.last().toString(), true);
    for (int column = 0; column < 3; ++column)
        ui->twRanges->resizeColumnToContents(column);
}

void Finder::editRange()
{
    const QList<QTreeWidgetItem *> items = ui->twRanges->selectedItems();
    if (items.isEmpty())
        return;
    QTreeWidgetItem *item = items.first();
    RangeDlg dialog(this);
    dialog.setRange(IpRange::parseAddress(item->text(FromColumn)),
                    IpRange::parseAddress(item->text(ToColumn)));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const IpRange range(dialog.from(), dialog.to());
    if (!range.isValid())
        return;
    // The row is changed in place and keeps its tick and its position; a dismissed dialog leaves
    // it untouched.
    item->setText(FromColumn, range.first().toString());
    item->setText(ToColumn, range.last().toString());
}
