/*
 * Takes the user's picks from a PackageDialog and hands them to an ExportDialog that runs over the
 * listed devices. The database and the devices have to be set first: selectQaD() returns at once
 * without a database, and install() reads one address per device row. m_selection links the steps,
 * since selectQaD() fills it, pre-ticks the next round from it and enables Install by it, and
 * install() passes it on. Results come back through installDone() while the export dialog runs,
 * after which the Install button closes this dialog.
 */
#include "queues/qaddialog.h"

#include "base/debuglog.h"
#include "device/kvn.h"
#include "queues/exportdialog.h"
#include "queues/packagedialog.h"
#include "ui_qaddialog.h"

#include <QPushButton>
#include <QScreen>

namespace {
// The order is that of the texts in each row given to setDevices(); install() and installDone()
// read cells by these numbers.
enum DeviceColumn { Address, HostName, SoftwareVersion, FirmwareVersion };
}

QaDDialog::QaDDialog(QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), m_ui(std::make_unique<Ui::QaDDialog>())
{
    m_ui->setupUi(this);
    QPushButton *installButton = m_ui->buttonBox->button(QDialogButtonBox::Ok);
    installButton->setText(tr("&Install"));
    installButton->setEnabled(false);
    m_ui->twContent->hide();
    // The form's height includes the pane, so hiding it takes contentHeight off, which
    // showContent(true) adds again later.
    resize(width(), height() - contentHeight);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_ui->buChoose, &QPushButton::clicked, this, &QaDDialog::selectQaD);
    connect(installButton, &QPushButton::clicked, this, &QaDDialog::install);
}

QaDDialog::~QaDDialog() = default;

// Address i belongs to row i; install() pairs them by index. Rows are appended to those already in
// the tree, while the addresses are replaced.
void QaDDialog::setDevices(const QStringList &addresses, const QList<QStringList> &rows)
{
    m_addresses = addresses;
    for (const QStringList &texts : rows)
        new QTreeWidgetItem(m_ui->twKVNs, texts);
    for (int column = Address; column <= FirmwareVersion; ++column)
        m_ui->twKVNs->resizeColumnToContents(column);
}

void QaDDialog::showContent(bool on)
{
    // Without this check a second selection in a row would add contentHeight again.
    if (on == m_contentShown)
        return;
    m_contentShown = on;
    // Showing the pane raises the dialog's minimum height, which may make it taller at
    // once: the growth counts from the height it had.
    const int before = height();
    m_ui->twContent->setVisible(on);
    // From a height of 400, showing the pane asks for 579, and hiding it at 579 asks for 400.
    fitOnScreen(before + (on ? contentHeight : -contentHeight));
}

void QaDDialog::fitOnScreen(int wantedHeight)
{
    // On a small screen the dialog stops at the screen's edges and its lists scroll.
    const QScreen *shownOn = screen();
    if (shownOn == nullptr) {
        resize(width(), wantedHeight);
        return;
    }
    const QRect available = shownOn->availableGeometry();
    const int frame = frameGeometry().height() - height();
    // resize() sets the height without the window frame, so the frame comes off first: with 1040
    // pixels available and a frame of 38, the dialog gets at most 1002.
    resize(width(), qMin(wantedHeight, available.height() - frame));
    // bottom() is the last row inside a rectangle, hence the + 1: with the screen ending at 1079
    // and a framed height of 779, the top moves to 301. The qMax keeps the title bar on the
    // screen.
    if (isVisible() && frameGeometry().bottom() > available.bottom())
        move(x(), qMax(available.top(), available.bottom() + 1 - frameGeometry().height()));
}

void QaDDialog::selectQaD()
{
    if (!m_database)
        return;
    PackageDialog dialog(this, Qt::WindowFlags(), PackageDialog::Install);
    dialog.setKVN(*m_database);
    debugLog(0, "<11>QaDDialog::selectQaD - pre-select %d queues and drivers\n",
             int(m_selection.size()));
    if (!m_selection.isEmpty())
        dialog.setSelected(m_selection);
    // Cancelling leaves the earlier picks and both lists as they were, because they are replaced
    // only below.
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_ui->twDrivers->clear();
    m_ui->twPrinters->clear();
    m_selection = dialog.selectedKeys();
    debugLog(0, "<11>QaDDialog::selectQaD - %d queues or drivers selected\n",
             int(m_selection.size()));
    QPushButton *installButton = m_ui->buttonBox->button(QDialogButtonBox::Ok);
    // Accepting with nothing ticked withdraws the earlier picks, so the pane closes and Install is
    // off again.
    if (m_selection.isEmpty()) {
        showContent(false);
        installButton->setEnabled(false);
        return;
    }
    showContent(true);
    const QList<QStringList> drivers = dialog.selectedDriverRows();
    debugLog(0, "<11>QaDDialog::selectQaD - %d drivers selected\n", int(drivers.size()));
    for (const QStringList &row : drivers) {
        debugLog(0, "<11>QaDDialog::selectQaD - driver [%s]\n", qPrintable(row.value(0)));
        new QTreeWidgetItem(m_ui->twDrivers, row.mid(0, 3));
    }
    const QList<QStringList> printers = dialog.selectedPrinterRows();
    debugLog(0, "<11>QaDDialog::selectQaD - %d printers selected\n", int(printers.size()));
    for (const QStringList &row : printers) {
        debugLog(0, "<11>QaDDialog::selectQaD - queue [%s]\n", qPrintable(row.value(0)));
        new QTreeWidgetItem(m_ui->twPrinters, row);
    }
    for (int column = 0; column < 3; ++column)
        m_ui->twDrivers->resizeColumnToContents(column);
    for (int column = 0; column < 4; ++column)
        m_ui->twPrinters->resizeColumnToContents(column);
    // With queues alone picked, their page comes to the front instead of an empty driver list.
    if (drivers.isEmpty())
        m_ui->twContent->setCurrentWidget(m_ui->tbQueues);
    installButton->setEnabled(true);
    debugLog(0, "<11>QaDDialog::selectQaD - go out with %d queues and drivers\n",
             int(m_selection.size()));
}

void QaDDialog::install()
{
    if (m_selection.isEmpty())
        return;
    ExportDialog dialog(this);
    dialog.setTargets(m_addresses, m_selection);
    for (int i = 0; i < m_ui->twKVNs->topLevelItemCount(); ++i) {
        const QString address = m_addresses.value(i);
        const QString version = m_ui->twKVNs->topLevelItem(i)->text(SoftwareVersion);
        dialog.setVersion(address, version);
        debugLog(0, "<11>QaDDialog::install [%s]-[%s]\n", qPrintable(address), qPrintable(version));
    }
    // exec() runs its own event loop, so the rows get their icons while the installation is still
    // going on.
    connect(&dialog, &ExportDialog::installDone, this, &QaDDialog::installDone);
    dialog.setAutoClose(true);
    dialog.exec();
    m_outcome = dialog.outcomeText();
    disconnect(&dialog, &ExportDialog::installDone, this, &QaDDialog::installDone);
    QPushButton *button = m_ui->buttonBox->button(QDialogButtonBox::Ok);
    button->setText(tr("&Close"));
    // Left connected, a click on "Close" would start another installation before closing.
    disconnect(button, &QPushButton::clicked, this, &QaDDialog::install);
    connect(button, &QPushButton::clicked, this, &QDialog::accept);
    m_ui->buttonBox->button(QDialogButtonBox::Cancel)->hide();
    m_ui->buChoose->setEnabled(false);
}

void QaDDialog::installDone(const QString &address, bool error)
{
    for (int i = 0; i < m_ui->twKVNs->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = m_ui->twKVNs->topLevelItem(i);
        if (row->text(Address) == address) {
            row->setIcon(0, QIcon(error ? QStringLiteral(":/tree/error.png")
                                        : QStringLiteral(":/tree/ok.png")));
            break;
        }
    }
    m_ui->twKVNs->resizeColumnToContents(Address);
    m_ui->twKVNs->resizeColumnToContents(HostName);
}
