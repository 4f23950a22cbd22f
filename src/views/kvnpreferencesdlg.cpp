#include "views/kvnpreferencesdlg.h"

#include "base/debuglog.h"
#include "base/uihooks.h"
#include "ui_kvnpreferencesdlg.h"

#include <QDir>
#include <QHeaderView>

namespace {

constexpr int highestPort = 65535;

// Asks for an existing directory, starting at the line edit's text (or the current
// directory), and puts the choice into the line edit; a cancelled choice changes nothing.
void chooseDirectory(QWidget *parent, QLineEdit *edit, const QString &caption)
{
    const QString start = edit->text().isEmpty() ? QDir::currentPath() : edit->text();
    const QString chosen = UiHooks::existingDirectory(parent, caption, start);
    debugLog(0, "<11>%s: %s\n", qPrintable(caption),
             chosen.isEmpty() ? "<cancelled>" : qPrintable(chosen));
    if (!chosen.isEmpty())
        edit->setText(chosen);
}

} // namespace

KVNPreferencesDlg::KVNPreferencesDlg(QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), m_ui(std::make_unique<Ui::KVNPreferencesDlg>())
{
    m_ui->setupUi(this);
    m_ui->tvColumns->header()->hide();
    m_ui->tabWidget->setCurrentIndex(0);
    connect(m_ui->buDownloadDir, &QPushButton::clicked, this,
            &KVNPreferencesDlg::chooseDownloadDir);
    connect(m_ui->buDatabaseDir, &QPushButton::clicked, this,
            &KVNPreferencesDlg::chooseDatabaseDir);
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &KVNPreferencesDlg::accept);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

KVNPreferencesDlg::~KVNPreferencesDlg() = default;

void KVNPreferencesDlg::chooseDownloadDir()
{
    chooseDirectory(this, m_ui->leDownloadDir, tr("Default Download Directory"));
}

void KVNPreferencesDlg::chooseDatabaseDir()
{
    chooseDirectory(this, m_ui->leDatabaseDir, tr("Database Directory"));
}

// What the program could not use is refused here, while the user can still correct it.
void KVNPreferencesDlg::accept()
{
    const QString backups = m_ui->leDownloadDir->text().trimmed();
    if (backups.isEmpty()) {
        refuse(m_ui->tab_2, m_ui->leDownloadDir, tr("Please choose a backup directory."));
        return;
    }
    if (!QDir(backups).exists() && !QDir().mkpath(backups)) {
        refuse(m_ui->tab_2, m_ui->leDownloadDir,
               tr("The backup directory %1 cannot be created.")
                   .arg(QDir::toNativeSeparators(backups)));
        return;
    }
    if (m_ui->cbHttp->isChecked()) {
        bool number = false;
        const int port = m_ui->leHttpPort->text().trimmed().toInt(&number, 10);
        if (!number || port < 1 || port > highestPort) {
            refuse(m_ui->proxy, m_ui->leHttpPort,
                   tr("The proxy port must be a number from 1 to %1.").arg(highestPort));
            return;
        }
    }
    QDialog::accept();
}

void KVNPreferencesDlg::refuse(QWidget *page, QWidget *field, const QString &text)
{
    m_ui->tabWidget->setCurrentWidget(page);
    UiHooks::warning(this, tr("Preferences"), text);
    field->setFocus();
}
