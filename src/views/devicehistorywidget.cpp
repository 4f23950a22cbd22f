/*
 * Lists the recorded actions of one device and exports them as a CSV file. show() chooses the
 * device, refresh() reads its entries into m_entries, and fill() rebuilds the rows from them; a
 * new record for the same device runs refresh() again. m_entries is kept newest first, the order
 * on screen, and the export turns a copy round.
 */
#include "views/devicehistorywidget.h"

#include "base/uihooks.h"
#include "records/devicehistory.h"
#include "records/recordsdatabase.h"
#include "ui_devicehistorywidget.h"

#include <QDir>
#include <QLocale>

#include <algorithm>

DeviceHistoryWidget::DeviceHistoryWidget(QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::DeviceHistoryWidget>())
{
    m_ui->setupUi(this);
    connect(m_ui->buExport, &QPushButton::clicked, this, &DeviceHistoryWidget::exportHistory);
    connect(DeviceHistory::instance(), &DeviceHistory::appended, this,
            &DeviceHistoryWidget::deviceRecorded);
    // With no entries yet, this only leaves the list empty and the export button disabled.
    fill();
}

DeviceHistoryWidget::~DeviceHistoryWidget() = default;

QString DeviceHistoryWidget::durationText(qint64 milliseconds)
{
    // A negative duration leaves the cell empty. 999 gives "999 ms", and 1500 gives 1.5 s with the
    // decimal sign of the user's locale.
    if (milliseconds < 0)
        return QString();
    if (milliseconds < 1000)
        return tr("%1 ms").arg(milliseconds);
    return tr("%1 s").arg(QLocale().toString(milliseconds / 1000.0, 'f', 1));
}

void DeviceHistoryWidget::show(const QString &host)
{
    // An empty host is allowed: it empties the list and says that no device is selected.
    m_host = host;
    refresh();
}

void DeviceHistoryWidget::deviceRecorded(const QString &device)
{
    if (!m_host.isEmpty() && device == m_host)
        refresh();
}

void DeviceHistoryWidget::refresh()
{
    // Cleared before the tests, so that entries of the previous device do not stay under a message
    // about this one.
    m_entries.clear();
    RecordsDatabase *records = RecordsDatabase::shared();
    if (m_host.isEmpty()) {
        m_ui->lbHistoryState->setText(tr("No device selected"));
    } else if (records == nullptr) {
        m_ui->lbHistoryState->setText(tr("The history is not available"));
    } else if (!DeviceHistory::read(*records, {m_host}, QDateTime(), &m_entries)) {
        m_ui->lbHistoryState->setText(
            tr("The history cannot be read: %1").arg(records->errorString()));
    } else {
        // The entries are read oldest first; the list shows the newest at the top.
        std::reverse(m_entries.begin(), m_entries.end());
        m_ui->lbHistoryState->setText(tr("%n action(s)", nullptr, int(m_entries.size())));
    }
    // Runs after a failure too, so the rows and the export button follow m_entries in each case.
    fill();
}

void DeviceHistoryWidget::fill()
{
    QTreeWidget *list = m_ui->historyList;
    list->clear();
    const QLocale locale;
    for (const HistoryEntry &entry : std::as_const(m_entries)) {
        // The list owns the item, and clear() above deletes the items of the previous fill.
        auto *item = new QTreeWidgetItem(list);
        item->setText(TimeColumn, locale.toString(entry.time.toLocalTime(), QLocale::ShortFormat));
        item->setToolTip(TimeColumn, HistoryEntry::timeText(entry.time));
        item->setText(ActionColumn, HistoryEntry::actionText(entry.action));
        item->setText(DetailsColumn, entry.detailsText());
        item->setToolTip(DetailsColumn, entry.detailsText());
        item->setText(OutcomeColumn, HistoryEntry::outcomeText(entry.outcome));
        item->setText(ErrorColumn, entry.error);
        item->setToolTip(ErrorColumn, entry.error);
        item->setText(DurationColumn, durationText(entry.durationMs));
        item->setText(UserColumn, entry.user);
        item->setToolTip(UserColumn, tr("%1 on %2").arg(entry.user, entry.workstation));
    }
    m_ui->buExport->setEnabled(!m_entries.isEmpty());
}

void DeviceHistoryWidget::exportHistory()
{
    if (m_entries.isEmpty())
        return;
    // A colon, as in an IPv6 address, is not allowed in Windows file names: "::1" suggests
    // history-__1.csv. replace() changes its string in place, hence the copy of m_host.
    const QString suggested =
        QDir::home().filePath(tr("history-%1.csv").arg(QString(m_host).replace(QLatin1Char(':'), QLatin1Char('_'))));
    const QString path = UiHooks::saveFileName(this, tr("Export history"), suggested,
                                               tr("Comma-separated values (*.csv)"));
    // An empty path means the user closed the file dialog without choosing.
    if (path.isEmpty())
        return;
    // The file lists the rows oldest first, as kvnctl history does.
    QList<HistoryEntry> oldestFirst = m_entries;
    std::reverse(oldestFirst.begin(), oldestFirst.end());
    QString error;
    if (!DeviceHistory::write(path, DeviceHistory::Csv, oldestFirst, &error))
        UiHooks::warning(this, tr("Export history"), tr("The history cannot be saved: %1").arg(error));
}
