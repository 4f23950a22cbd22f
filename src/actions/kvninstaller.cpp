/*
 * Lets the user choose an image, matches it against the listed devices and runs the uploads.
 * Choosing an image fills m_compatible through filterRows(), and that list drives both the buttons
 * and install(). install() splits it by protocol, asks about devices already on the version and
 * runs one modal upload dialog per protocol, whose signals mark the rows. The dialog installs
 * once: after that m_ran turns its OK button into a close button. Rows are found by the host
 * stored under hostRole, not by the address shown.
 */
#include "actions/kvninstaller.h"

#include "actions/updatedialog.h"
#include "actions/updateolddialog.h"
#include "base/appsettings.h"
#include "base/debuglog.h"
#include "base/eventlog.h"
#include "base/uihooks.h"
#include "ui_updatedialog.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QPushButton>

namespace {

// Each row carries the host its device is asked under, which results name it by; the
// address column shows what the device reports, which may differ.
constexpr int hostRole = Qt::UserRole;
// These must match the order of the cells in the rows given to setDevices(), which are taken over
// as they come.
constexpr int swVersionColumn = 2;
constexpr int fwVersionColumn = 3;

const QString imageGroup = QStringLiteral("Image");
const QString directoryKey = QStringLiteral("dir");

} // namespace

KVNInstaller::KVNInstaller(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::UpdateDialog>())
{
    m_ui->setupUi(this);
    setWindowTitle(tr("Install Software"));
    QPushButton *ok = m_ui->buttonBox->button(QDialogButtonBox::Ok);
    ok->setText(tr("&Install"));
    // Stays off until showImage() finds an image that suits at least one device.
    ok->setEnabled(false);
    connect(m_ui->buChoose, &QPushButton::clicked, this, &KVNInstaller::selectImage);
    connect(m_ui->buStaged, &QPushButton::clicked, this,
            &KVNInstaller::stagedInstallationRequested);
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &KVNInstaller::okClicked);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    ScopedSettings settings;
    settings.beginGroup(imageGroup);
    if (settings.contains(directoryKey))
        m_lastDirectory = settings.value(directoryKey).toString();
}

KVNInstaller::~KVNInstaller() = default;

// The two lists run in parallel: addresses[i] is the host of rows[i]. A row beyond the end of
// addresses gets an empty host. Rows are added to those already in the tree.
void KVNInstaller::setDevices(const QStringList &addresses, const QList<QStringList> &rows)
{
    for (int i = 0; i < rows.size(); ++i) {
        auto *item = new QTreeWidgetItem(m_ui->twKVNs, rows.at(i));
        item->setData(0, hostRole, addresses.value(i));
    }
    for (int column = 0; column < m_ui->twKVNs->columnCount(); ++column)
        m_ui->twKVNs->resizeColumnToContents(column);
}

// Replaces the whole set. filterRows() reads it when an image is chosen, so it has to be set
// before that; a later call does not sort the rows again.
void KVNInstaller::setOldProtocol(const QStringList &hosts)
{
    m_oldProtocol = QSet<QString>(hosts.cbegin(), hosts.cend());
}

// A device of the old protocol reports no versions: its row's version cells are empty.
InstallationTarget KVNInstaller::targetOf(const QTreeWidgetItem *row) const
{
    return {isOldProtocol(hostOf(row)), row->text(swVersionColumn), row->text(fwVersionColumn)};
}

QString KVNInstaller::hostOf(const QTreeWidgetItem *row) const
{
    return row->data(0, hostRole).toString();
}

// The staged button needs more than the install button: on is necessary for it, but
// stagesPossible() must agree.
void KVNInstaller::setInstallEnabled(bool on)
{
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(on);
    m_ui->buStaged->setEnabled(on && stagesPossible());
}

// Stages need an image that names its version and devices that can report theirs. A single
// old-protocol host among the compatible ones rules them out for the whole selection, even if all
// the others qualify.
bool KVNInstaller::stagesPossible() const
{
    if (m_ran || !m_image.valid() || m_image.deviceVersion().isEmpty() || m_compatible.isEmpty())
        return false;
    for (const QString &host : m_compatible) {
        if (isOldProtocol(host))
            return false;
    }
    return true;
}

// Returns true only with a valid image loaded. A cancelled file dialog changes nothing, so an
// image chosen earlier stays in use.
bool KVNInstaller::chooseImage(const QString &caption)
{
    const QString directory = m_lastDirectory.isEmpty() ? QDir::currentPath() : m_lastDirectory;
    const QString path = UiHooks::openFileName(this, caption, directory, tr("KVN Images (*.bin)"));
    if (path.isEmpty())
        return false;
    // From here m_image changes while m_compatible still belongs to the previous image, so both
    // buttons go off until showImage() has a fresh list.
    setInstallEnabled(false);
    m_image.load(path);
    m_lastDirectory = QFileInfo(path).absolutePath();
    ScopedSettings settings;
    // Stored before the image is checked, so the next file dialog opens in this directory even if
    // the file turns out invalid. The key is the one the constructor reads through its group.
    settings.setValue(imageGroup + QLatin1Char('/') + directoryKey, m_lastDirectory);
    if (!m_image.valid()) {
        UiHooks::warning(this, tr("Image selection"),
                         tr("The selected image is not valid: %1").arg(m_image.errorString()));
        m_ui->leImage->clear();
        return false;
    }
    return true;
}

void KVNInstaller::selectImage()
{
    if (!chooseImage(tr("Select KVN image")))
        return;
    // Has to come before showImage(), which enables the buttons by the list built here.
    filterRows();
    showImage();
}

// Rebuilds m_compatible from all rows in their tree order, which becomes the order of the uploads.
void KVNInstaller::filterRows()
{
    const InstallationPolicy policy(m_image);
    bool anyUnsuitable = false;
    m_compatible.clear();
    for (int i = 0; i < m_ui->twKVNs->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = m_ui->twKVNs->topLevelItem(i);
        const bool suits = policy.suits(targetOf(row));
        // Called for suitable rows too, which brings back those that an earlier image had
        // disabled.
        row->setDisabled(!suits);
        if (suits)
            m_compatible << hostOf(row);
        anyUnsuitable = anyUnsuitable || !suits;
    }
    // With three devices, none suiting gives the first warning, one or two the second, and all
    // three no message.
    if (m_compatible.isEmpty())
        UiHooks::warning(this, tr("Image selection"),
                         tr("The selected image suits none of the selected KVNs."));
    else if (anyUnsuitable)
        UiHooks::warning(this, tr("Image selection"),
                         tr("The selected image is not compatible with all selected KVNs.\n"
                            "It will be installed on the remaining compatible KVNs."));
}

// The image stays shown also when it suits no device, so that the user sees what was
// chosen; only "Install" waits for an image that suits one.
void KVNInstaller::showImage()
{
    setInstallEnabled(!m_compatible.isEmpty());
    m_ui->leImage->setText(m_image.path());
    m_ui->lbType->setText(m_image.typeText());
    m_ui->lbVersion->setText(m_image.versionText());
}

void KVNInstaller::okClicked()
{
    if (m_ran)
        accept();
    else
        install();
}

void KVNInstaller::install()
{
    // Repeats the conditions behind the button, so that a call by another route cannot start a
    // second run or use an image that failed to load.
    if (m_ran || !m_image.valid() || m_compatible.isEmpty())
        return;
    QStringList current;
    QStringList old;
    // Each protocol has its own upload dialog; the order within each group is kept.
    for (const QString &host : std::as_const(m_compatible))
        (isOldProtocol(host) ? old : current) << host;
    // Only current-protocol hosts are asked about, since an old device's version is unknown. The
    // result may be empty, and runUploads() then skips that group.
    current = confirmRepeats(current);
    runUploads(current, old);

    // Set however the uploads ended, also after a cancellation or when every device was left out,
    // so another attempt needs a new dialog.
    m_ran = true;
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setText(tr("&Close"));
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(true);
    m_ui->buttonBox->button(QDialogButtonBox::Cancel)->hide();
    m_ui->buChoose->setEnabled(false);
    m_ui->buStaged->setEnabled(false);
}

// Devices that already run the image's version are left out unless the user says so.
QStringList KVNInstaller::confirmRepeats(const QStringList &hosts)
{
    const InstallationPolicy policy(m_image);
    const QString version = m_image.deviceVersion();
    QList<QTreeWidgetItem *> repeats;
    QStringList names;
    for (int i = 0; i < m_ui->twKVNs->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = m_ui->twKVNs->topLevelItem(i);
        // The hosts check matters because the tree also holds rows that the image does not suit.
        if (hosts.contains(hostOf(row)) && policy.alreadyInstalled(targetOf(row))) {
            repeats << row;
            names << hostOf(row);
        }
    }
    if (repeats.isEmpty())
        return hosts;
    const QString question =
        names.size() == 1 ? tr("%1 already runs version %2.\n\nInstall the image on it again?")
                                .arg(names.first(), version)
                          : tr("These KVNs already run version %1:\n%2\n\nInstall the image on "
                               "them again?")
                                .arg(version, names.join(QLatin1Char('\n')));
    // Yes keeps every host, repeats included. No drops only the repeats: of A, B and C with B on
    // the version already, A and C remain.
    if (UiHooks::question(this, tr("Install software"), question))
        return hosts;
    QStringList kept = hosts;
    for (QTreeWidgetItem *row : std::as_const(repeats)) {
        kept.removeAll(hostOf(row));
        // The device already has what the user wanted it to have.
        row->setIcon(0, QIcon(QStringLiteral(":/tree/ok.png")));
        row->setToolTip(0, tr("Already runs version %1: left out").arg(version));
        EventLog::info(tr("%1 already runs version %2; the image was not installed there.")
                           .arg(hostOf(row), version));
    }
    return kept;
}

// Runs the current-protocol devices first and then the old ones, each in a modal dialog, so the
// second group starts only after the first has ended.
void KVNInstaller::runUploads(const QStringList &current, const QStringList &old)
{
    if (!current.isEmpty()) {
        UpdateDialog dialog(this);
        dialog.setUpload(current, m_image);
        for (int i = 0; i < m_ui->twKVNs->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *row = m_ui->twKVNs->topLevelItem(i);
            // The software version goes along even for a firmware image, because the need for a
            // session login is judged by it.
            if (current.contains(hostOf(row)))
                dialog.setVersion(hostOf(row), row->text(swVersionColumn));
        }
        connect(&dialog, &UpdateDialog::installDone, this, &KVNInstaller::installDone);
        QStringList delivered;
        // Only collected while the upload dialog runs; imageDelivered() shows a message of its
        // own, which waits until exec() has returned.
        connect(&dialog, &UpdateDialog::imageDelivered, this,
                [&delivered](const QString &address) { delivered << address; });
        dialog.setAutoClose(true);
        const int result = dialog.exec();
        // Taken before the early return below, so a cancelled upload still adds its text to the
        // outcome.
        m_outcome << dialog.outcomeText();
        for (const QString &address : std::as_const(delivered))
            imageDelivered(address);
        // Cancelled, or nothing could be sent: the old devices are not started on either.
        if (result != QDialog::Accepted)
            return;
    }
    if (!old.isEmpty()) {
        UpdateOldDialog dialog(this);
        // This upload takes the file's path rather than the loaded image.
        dialog.setUpload(old, m_image.path());
        connect(&dialog, &UpdateOldDialog::installDone, this, &KVNInstaller::installDone);
        dialog.setAutoClose(true);
        dialog.exec();
        m_outcome << dialog.outcomeText();
    }
}

// Gives null for a host without a row; callers have to check before they mark it.
QTreeWidgetItem *KVNInstaller::rowOf(const QString &host) const
{
    for (int i = 0; i < m_ui->twKVNs->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = m_ui->twKVNs->topLevelItem(i);
        if (hostOf(row) == host)
            return row;
    }
    return nullptr;
}

void KVNInstaller::installDone(const QString &address, bool error)
{
    debugLog(0, "<11>%s: %s\n", qPrintable(address), error ? "ERROR" : "SUCCESS");
    // Old-protocol hosts are left out of m_installed even on success, as they report no version
    // that could confirm the installation. The icon below is set for them all the same.
    if (!error && !isOldProtocol(address))
        m_installed << address;
    QTreeWidgetItem *row = rowOf(address);
    if (!row)
        return;
    row->setIcon(
        0, QIcon(error ? QStringLiteral(":/tree/error.png") : QStringLiteral(":/tree/ok.png")));
    for (int column = 0; column < 3; ++column)
        m_ui->twKVNs->resizeColumnToContents(column);
}

// Counts the host among the installed ones although its result is unknown, so that it is not lost
// as a plain cancellation. The row gets a warning icon instead of success or error.
void KVNInstaller::imageDelivered(const QString &address)
{
    // Keeps the host from being listed twice if it has been recorded before.
    if (!m_installed.contains(address))
        m_installed << address;
    const QString text = tr("%1 had received the whole image when the installation was "
                            "cancelled. It may still install it; its version is checked when "
                            "it is read again.")
                             .arg(address);
    if (QTreeWidgetItem *row = rowOf(address)) {
        row->setIcon(0, QIcon(QStringLiteral(":/res/mini_pix_warning.xpm")));
        row->setToolTip(0, text);
    }
    UiHooks::information(this, tr("Install software"), text);
}

// Once uploads have run, closing the dialog in any way that ends here counts as accepted, so the
// caller does not take a finished run for a cancelled one.
void KVNInstaller::reject()
{
    if (m_ran)
        accept();
    else
        QDialog::reject();
}
