#include "discovery/finder.h"

#include "app/appsettings.h"
#include "app/debuglog.h"
#include "discovery/iprange.h"
#include "discovery/rangedlg.h"
#include "discovery/server.h"
#include "ui_finder.h"

#include <QMessageBox>

namespace {

const char settingsGroup[] = "Finder";
const char rangesArray[] = "ranges";

enum RangeColumn { FromColumn = 0, DashColumn = 1, ToColumn = 2 };

} // namespace

Finder::Finder(QWidget *parent) : QDialog(parent), ui(new Ui::Finder), m_server(new Server)
{
    ui->setupUi(this);
    setWindowTitle(tr("Find KVNs"));
    ui->lbAction->clear();
    ui->lbIP->clear();
    ui->twRanges->setColumnCount(3);
    ui->twRanges->setHeaderHidden(true);
    ui->buEditRange->setEnabled(false);
    ui->buRemoveRange->setEnabled(false);

    connect(ui->buAddRange, &QPushButton::clicked, this, &Finder::addRange);
    connect(ui->buEditRange, &QPushButton::clicked, this, &Finder::editRange);
    connect(ui->buRemoveRange, &QPushButton::clicked, this, &Finder::removeRanges);
    connect(ui->buAdd, &QPushButton::clicked, this, &Finder::add);
    connect(ui->buAddAll, &QPushButton::clicked, this, &Finder::addAll);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(ui->twRanges, &QTreeWidget::itemSelectionChanged, this, &Finder::checkSelected);
    connect(ui->twKVN, &QTreeWidget::itemSelectionChanged, this, &Finder::checkSelectedKVNs);
    setRunning(false);

    connect(m_server, &Server::rangeStarted, this, &Finder::rangeStarted);
    connect(m_server, &Server::found, this, &Finder::found);
    connect(m_server, &Server::done, this, qOverload<>(&Finder::done));
    connect(m_server, &Server::allmostDone, this, &Finder::allmostDone);

    loadRanges();
    for (int column = 0; column < 3; ++column)
        ui->twRanges->resizeColumnToContents(column);
}

Finder::~Finder()
{
    if (m_server->isActive())
        m_server->cancel();
    delete m_server;
    saveRanges();
    delete ui;
}

bool Finder::isSearching() const
{
    return m_server->isActive();
}

void Finder::loadRanges()
{
    ScopedSettings settings;
    settings.beginGroup(QLatin1String(settingsGroup));
    const int count = settings.beginReadArray(QLatin1String(rangesArray));
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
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
    auto *item = new QTreeWidgetItem(ui->twRanges, {from, QStringLiteral("-"), to});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(FromColumn, active ? Qt::Checked : Qt::Unchecked);
    return item;
}

void Finder::setRunning(bool running)
{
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
    for (int i = 0; i < ui->twRanges->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = ui->twRanges->topLevelItem(i);
        if (item->checkState(FromColumn) != Qt::Checked)
            continue;
        m_server->addRange(IpRange::parseAddress(item->text(FromColumn)),
                           IpRange::parseAddress(item->text(ToColumn)));
    }
    setRunning(true);
    connect(m_server, &Server::scanned, this, &Finder::scanned, Qt::UniqueConnection);
    m_server->startSearch();
}

void Finder::rangeStarted(QString range, int total)
{
    Q_UNUSED(total)
    ui->lbAction->setText(tr("Scanning %1 ...").arg(range));
    ui->lbIP->clear();
}

void Finder::scanned(QString ip)
{
    ui->lbIP->setText(ip);
}

void Finder::allmostDone()
{
    ui->lbAction->setText(tr("Waiting for late responses ..."));
    ui->lbIP->clear();
}

void Finder::done()
{
    debugLog(0, "<14>received signal from server - search complete\n");
    disconnect(m_server, &Server::scanned, this, &Finder::scanned);
    ui->lbAction->setText(tr("Search complete."));
    ui->lbIP->clear();
    for (int column = 0; column < ui->twKVN->columnCount(); ++column)
        ui->twKVN->resizeColumnToContents(column);
    setRunning(false);
}

void Finder::cancel()
{
    if (m_server->isActive())
        m_server->cancel();
    disconnect(m_server, &Server::scanned, this, &Finder::scanned);
    ui->lbIP->setText(tr("Canceled"));
    setRunning(false);
}

void Finder::found(Device device)
{
    debugLog(0, "<14>found %s, %s, %s, %s, type %s\n", qPrintable(device.ip),
             qPrintable(device.hostName), qPrintable(device.defaultName),
             qPrintable(device.swVersion), qPrintable(device.typeCode));
    for (int i = 0; i < ui->twKVN->topLevelItemCount(); ++i) {
        if (ui->twKVN->topLevelItem(i)->text(0) == device.ip)
            return;
    }
    new QTreeWidgetItem(ui->twKVN,
                        {device.ip, device.hostName, device.defaultName, device.swVersion});
    ui->buAddAll->setEnabled(true);
}

void Finder::add()
{
    const QList<QTreeWidgetItem *> items = ui->twKVN->selectedItems();
    if (items.isEmpty())
        return;
    QStringList hosts;
    for (const QTreeWidgetItem *item : items)
        hosts << item->text(0);
    emit selected(hosts);
}

void Finder::addAll()
{
    QStringList hosts;
    for (int i = 0; i < ui->twKVN->topLevelItemCount(); ++i)
        hosts << ui->twKVN->topLevelItem(i)->text(0);
    if (!hosts.isEmpty())
        emit selected(hosts);
}

void Finder::checkSelected()
{
    const qsizetype count = ui->twRanges->selectedItems().size();
    ui->buEditRange->setEnabled(count == 1);
    ui->buRemoveRange->setEnabled(count >= 1);
}

void Finder::checkSelectedKVNs()
{
    ui->buAdd->setEnabled(!ui->twKVN->selectedItems().isEmpty());
}

void Finder::removeRanges()
{
    qDeleteAll(ui->twRanges->selectedItems());
}

void Finder::warnInvalidRange(const QString &from, const QString &to)
{
    QMessageBox::warning(this, tr("Search via IP range"),
                         tr("The range %1 - %2 is not valid.").arg(from, to), QMessageBox::Ok);
}

void Finder::addRange()
{
    RangeDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const IpRange range(dialog.from(), dialog.to());
    if (!range.isValid()) {
        warnInvalidRange(dialog.fromText(), dialog.toText());
        return;
    }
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
    if (!range.isValid()) {
        warnInvalidRange(dialog.from().toString(), dialog.to().toString());
        return;
    }
    item->setText(FromColumn, range.first().toString());
    item->setText(ToColumn, range.last().toString());
}
