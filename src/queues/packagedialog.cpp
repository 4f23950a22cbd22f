/*
 * Lets the user tick queues and drivers of a KVN and returns the choice as keys or as rows of
 * text. setKVN() fills the two trees and must come before setSelected(), which looks for its keys
 * among the rows. The check states in the trees are the only record of the choice. Each change of
 * a tick, by the user or by code, arrives through itemChanged, and the handlers use it to keep the
 * "select all" boxes and, if wanted, the drivers in step with the queues.
 */
#include "queues/packagedialog.h"

#include "base/debuglog.h"
#include "device/driver.h"
#include "device/kvn.h"
#include "device/printer.h"
#include "ui_packagedialog.h"

#include <QPushButton>
#include <QSet>

namespace {

// A tree row shows no check box until it has a check state, so the unticked state is set
// explicitly.
QTreeWidgetItem *checkableRow(QTreeWidget *tree, const QStringList &texts)
{
    auto *row = new QTreeWidgetItem(tree, texts);
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(0, Qt::Unchecked);
    return row;
}

} // namespace

PackageDialog::PackageDialog(QWidget *parent, Qt::WindowFlags flags, int mode)
    : QDialog(parent, flags), m_ui(std::make_unique<Ui::PackageDialog>()), m_mode(mode)
{
    m_ui->setupUi(this);
    // The source tells queues of the same name apart; it is not shown.
    m_ui->twPrinters->setColumnHidden(PrinterSource, true);
    if (m_mode == Install) {
        setWindowTitle(tr("Install Queues and Drivers"));
        m_ui->lbInfo->hide();
        // The Save button is only relabelled. It keeps its accept role, so the connection to
        // accept() below serves both modes.
        QPushButton *save = m_ui->buttonBox->button(QDialogButtonBox::Save);
        save->setText(tr("&Ok"));
        save->setIcon(QIcon());
    }
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // clicked, not toggled: the item handlers clear these boxes with setChecked(false), which
    // emits no clicked signal. Otherwise unticking a single row would untick all of them.
    connect(m_ui->cbSelectAllPrinters, &QCheckBox::clicked, this, &PackageDialog::setAllPrinters);
    connect(m_ui->cbSelectAllDrivers, &QCheckBox::clicked, this, &PackageDialog::setAllDrivers);
    connect(m_ui->twPrinters, &QTreeWidget::itemChanged, this,
            &PackageDialog::slotPrinterItemClicked);
    connect(m_ui->twDrivers, &QTreeWidget::itemChanged, this,
            &PackageDialog::slotDriverItemClicked);
    connect(m_ui->cbAutoSelectDrivers, &QCheckBox::stateChanged, this,
            &PackageDialog::setAutoSelect);
}

PackageDialog::~PackageDialog() = default;

void PackageDialog::setKVN(const KVN &record)
{
    m_deviceName = record.name();
    if (m_mode == Duplicate) {
        setWindowTitle(tr("%1 Duplicate Queues and Drivers").arg(m_deviceName));
        // The text contains markup, so the device name is escaped to be shown literally.
        m_ui->lbInfo->setText(tr("You can duplicate the selected queues and drivers from this "
                                 "KVN<br /> %1 into the local database.")
                                  .arg(m_deviceName.toHtmlEscaped()));
    }
    m_ui->twPrinters->clear();
    debugLog(0, "<11>PackageDialog::setKVN - add %d queues and %d drivers\n",
             int(record.printers().size()), int(record.drivers().size()));
    for (const Printer *printer : record.printers()) {
        checkableRow(m_ui->twPrinters, {printer->name, printer->info, printer->location,
                                        printer->driver, printer->source});
    }
    // Ends before the hidden source column.
    for (int column = PrinterName; column <= PrinterDriver; ++column)
        m_ui->twPrinters->resizeColumnToContents(column);
    m_ui->twDrivers->clear();
    for (const Driver *driver : record.drivers()) {
        debugLog(0, "<11>Add driver [%s] [%s] [%s]\n", qPrintable(driver->name),
                 qPrintable(driver->environment), qPrintable(driver->version));
        checkableRow(m_ui->twDrivers, {driver->name, driver->environment, driver->version});
    }
    for (int column = DriverName; column <= DriverVersion; ++column)
        m_ui->twDrivers->resizeColumnToContents(column);
}

// Only adds ticks; rows without a key keep their state. Driver keys have the form
// "/version/environment/name", queue keys ":name:source". A key with another first character is
// passed over silently, a malformed one is logged, and one without a matching row has no effect.
void PackageDialog::setSelected(const QStringList &keys)
{
    debugLog(0, "<11>PackageDialog::setSelected - %d items\n", int(keys.size()));
    for (const QString &key : keys) {
        if (key.startsWith(QLatin1Char('/'))) {
            const QStringList parts = key.split(QLatin1Char('/'));
            // The leading slash yields an empty first part, so "/3/x64/Laser" splits into "", "3",
            // "x64" and "Laser".
            if (parts.size() != 4) {
                debugLog(0, "<11>PackageDialog::setSelected - err [%s]\n", qPrintable(key));
                continue;
            }
            const QTreeWidget *tree = m_ui->twDrivers;
            for (int i = 0; i < tree->topLevelItemCount(); ++i) {
                QTreeWidgetItem *row = tree->topLevelItem(i);
                if (row->text(DriverName) == parts[3] && row->text(DriverEnvironment) == parts[2] &&
                    row->text(DriverVersion) == parts[1]) {
                    row->setCheckState(0, Qt::Checked);
                    break;
                }
            }
        } else if (key.startsWith(QLatin1Char(':'))) {
            const QStringList parts = key.split(QLatin1Char(':'));
            if (parts.size() < 3) {
                debugLog(0, "<11>PackageDialog::setSelected - err [%s]\n", qPrintable(key));
                continue;
            }
            // A device name may hold ":" itself: the source is all after the second one.
            const QString source = key.section(QLatin1Char(':'), 2);
            const QTreeWidget *tree = m_ui->twPrinters;
            for (int i = 0; i < tree->topLevelItemCount(); ++i) {
                QTreeWidgetItem *row = tree->topLevelItem(i);
                if (row->text(PrinterName) == parts[1] && row->text(PrinterSource) == source) {
                    row->setCheckState(0, Qt::Checked);
                    break;
                }
            }
        }
    }
}

QList<QTreeWidgetItem *> PackageDialog::tickedRows(const QTreeWidget *tree)
{
    QList<QTreeWidgetItem *> rows;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->checkState(0) == Qt::Checked)
            rows << tree->topLevelItem(i);
    }
    return rows;
}

// The counterpart of setSelected(): the keys built here must keep the form that it takes apart.
// Drivers come first, then queues, each in tree order.
QStringList PackageDialog::selectedKeys() const
{
    QStringList keys;
    for (const QTreeWidgetItem *row : tickedRows(m_ui->twDrivers)) {
        keys << QLatin1Char('/') + row->text(DriverVersion) + QLatin1Char('/') +
                    row->text(DriverEnvironment) + QLatin1Char('/') + row->text(DriverName);
    }
    for (const QTreeWidgetItem *row : tickedRows(m_ui->twPrinters)) {
        keys << QLatin1Char(':') + row->text(PrinterName) + QLatin1Char(':') +
                    row->text(PrinterSource);
    }
    return keys;
}

QList<QStringList> PackageDialog::selectedDriverRows() const
{
    QList<QStringList> rows;
    // The empty fourth text gives driver rows the same length as the queue rows of
    // selectedPrinterRows().
    for (const QTreeWidgetItem *row : tickedRows(m_ui->twDrivers))
        rows << QStringList{row->text(0), row->text(1), row->text(2), QString()};
    return rows;
}

QList<QStringList> PackageDialog::selectedPrinterRows() const
{
    QList<QStringList> rows;
    for (const QTreeWidgetItem *row : tickedRows(m_ui->twPrinters))
        rows << QStringList{row->text(0), row->text(1), row->text(2), row->text(3)};
    return rows;
}

// Each row whose state really changes triggers the item handlers, so ticking all queues also ticks
// their drivers when automatic selection is on.
void PackageDialog::setAll(QTreeWidget *tree, bool on)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        tree->topLevelItem(i)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

void PackageDialog::setAllPrinters(bool on)
{
    setAll(m_ui->twPrinters, on);
}

void PackageDialog::setAllDrivers(bool on)
{
    setAll(m_ui->twDrivers, on);
}

// Goes by name alone, so every version and environment of the driver gets the state. A queue whose
// driver is not in the list simply finds 0 rows.
void PackageDialog::tickDriversNamed(const QString &name, Qt::CheckState state)
{
    int found = 0;
    for (int i = 0; i < m_ui->twDrivers->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = m_ui->twDrivers->topLevelItem(i);
        if (row->text(DriverName) == name) {
            ++found;
            row->setCheckState(0, state);
        }
    }
    debugLog(0, "<11>Found %d items matching %s\n", found, qPrintable(name));
}

// With automatic selection on, the queue's driver follows its tick. Column 0 carries the check
// box, so changes in other columns are ignored.
void PackageDialog::slotPrinterItemClicked(QTreeWidgetItem *item, int column)
{
    if (column != 0)
        return;
    const Qt::CheckState state = item->checkState(0);
    // One unticked queue is enough to make "select all" untrue. The box is not set again when the
    // last row is ticked by hand.
    if (state != Qt::Checked)
        m_ui->cbSelectAllPrinters->setChecked(false);
    if (!m_ui->cbAutoSelectDrivers->isChecked())
        return;
    const QString driver = item->text(PrinterDriver);
    // A driver stays ticked while another ticked queue needs it. If queues A and B share one,
    // unticking A leaves it alone and unticking B then clears it. The changed row is already
    // unticked here, so it does not count itself.
    if (state != Qt::Checked) {
        const QList<QTreeWidgetItem *> ticked = tickedRows(m_ui->twPrinters);
        if (std::any_of(ticked.cbegin(), ticked.cend(), [&](const QTreeWidgetItem *row) {
                return row->text(PrinterDriver) == driver;
            }))
            return;
    }
    tickDriversNamed(driver, state);
}

void PackageDialog::slotDriverItemClicked(QTreeWidgetItem *item, int column)
{
    if (column == 0 && item->checkState(0) != Qt::Checked)
        m_ui->cbSelectAllDrivers->setChecked(false);
}

// Acts only when the option is switched on; switching it off leaves the ticks as they are.
void PackageDialog::setAutoSelect(int state)
{
    if (state != Qt::Checked)
        return;
    // Drivers ticked by hand are dropped first, so that afterwards exactly those named by ticked
    // queues remain.
    setAll(m_ui->twDrivers, false);
    // A set, so that a driver shared by several queues is searched for once.
    QSet<QString> used;
    for (const QTreeWidgetItem *row : tickedRows(m_ui->twPrinters))
        used.insert(row->text(PrinterDriver));
    for (const QString &name : std::as_const(used))
        tickDriversNamed(name, Qt::Checked);
}
