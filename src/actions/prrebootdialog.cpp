/*
 * Lists the devices to reboot, runs the reboot in a nested RebootDialog and marks the results in
 * the list. setDevices() stores each device's host in its row, and rebootDone() finds the row
 * again by that host. The OK button has two meanings, told apart by m_rebooted: it first starts
 * the reboot, and afterwards accepts the dialog.
 */
#include "actions/prrebootdialog.h"

#include "actions/rebootdialog.h"
#include "base/debuglog.h"
#include "ui_rebootstartdialog.h"

#include <QIcon>
#include <QPushButton>

namespace {

// Each row carries the host its device is asked under, which results name it by; the
// address column shows what the device reports, which may differ.
constexpr int hostRole = Qt::UserRole;
constexpr int versionColumn = 2;

} // namespace

PrRebootDialog::PrRebootDialog(QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), m_ui(std::make_unique<Ui::RebootStartDialog>())
{
    m_ui->setupUi(this);
    setWindowTitle(tr("Reboot"));
    QPushButton *ok = m_ui->buttonBox->button(QDialogButtonBox::Ok);
    ok->setText(tr("&Ok"));
    ok->setDefault(true);
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &PrRebootDialog::okClicked);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

PrRebootDialog::~PrRebootDialog() = default;

void PrRebootDialog::setDevices(const QStringList &addresses, const QList<QStringList> &rows)
{
    m_addresses = addresses;
    for (int i = 0; i < rows.size(); ++i) {
        auto *item = new QTreeWidgetItem(m_ui->twKVNs, rows.at(i));
        // value() yields an empty string when there are fewer addresses than rows, where at()
        // would be out of range.
        item->setData(0, hostRole, addresses.value(i));
    }
    m_ui->twKVNs->resizeColumnToContents(0);
    m_ui->twKVNs->resizeColumnToContents(1);
}

void PrRebootDialog::okClicked()
{
    if (m_rebooted)
        accept();
    else
        reboot();
}

void PrRebootDialog::reboot()
{
    RebootDialog dialog(this);
    dialog.setDevices(m_addresses);
    for (int i = 0; i < m_ui->twKVNs->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = m_ui->twKVNs->topLevelItem(i);
        const QString address = item->data(0, hostRole).toString();
        const QString version = item->text(versionColumn);
        dialog.setVersion(address, version);
        debugLog(0, "<11>%s: %s\n", qPrintable(address), qPrintable(version));
    }
    // Connected before exec(), which returns only when the nested dialog ends: the results arrive
    // while it runs and mark the rows one by one.
    connect(&dialog, &RebootDialog::rebootDone, this, &PrRebootDialog::rebootDone);
    dialog.setAutoClose(true);
    dialog.exec();
    // Fetched here because the nested dialog is destroyed when this method returns.
    m_outcome = dialog.outcomeText();

    // Set however the run ended, failures included, so that the next press of the button closes
    // the dialog instead of rebooting again.
    m_rebooted = true;
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setText(tr("&Close"));
    m_ui->buttonBox->button(QDialogButtonBox::Cancel)->hide();
}

void PrRebootDialog::rebootDone(const QString &address, bool error)
{
    debugLog(0, "<11>%s: %s\n", qPrintable(address), error ? "ERROR" : "SUCCESS");
    for (int i = 0; i < m_ui->twKVNs->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_ui->twKVNs->topLevelItem(i);
        // Compares the stored host, not the visible address. The first match gets the icon, and an
        // unknown host changes nothing.
        if (item->data(0, hostRole).toString() != address)
            continue;
        item->setIcon(0, QIcon(error ? QStringLiteral(":/tree/error.png")
                                     : QStringLiteral(":/tree/ok.png")));
        m_ui->twKVNs->resizeColumnToContents(0);
        m_ui->twKVNs->resizeColumnToContents(1);
        return;
    }
}
