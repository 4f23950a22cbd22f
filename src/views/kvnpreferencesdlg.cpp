/*
 * Carries the preferences into the form and back, and checks them before the dialog may close. The
 * caller fills the form with the setters, runs the dialog and, once it is accepted, reads the
 * getters. The set given to setPreferences() is kept, so that preferences() can start from it and
 * hand back unchanged what the form has no field for. Column ticks and the database directory
 * travel beside that set, through their own methods. accept() is the gate: it either refuses with
 * a message at the field concerned or closes the dialog.
 */
#include "views/kvnpreferencesdlg.h"

#include "base/debuglog.h"
#include "base/uihooks.h"
#include "ui_kvnpreferencesdlg.h"

#include <QDir>
#include <QHeaderView>

namespace {

constexpr int highestPort = 65535;

struct IntervalChoice
{
    const char *text;
    int seconds;
};

// The macro only marks the texts for translation; the constructor translates them with tr(). The
// context given here must stay the class name, or tr() would not find them.
const IntervalChoice intervalChoices[] = {
    {QT_TRANSLATE_NOOP("KVNPreferencesDlg", "30 Seconds"), 30},
    {QT_TRANSLATE_NOOP("KVNPreferencesDlg", "1 Minute"), 60},
    {QT_TRANSLATE_NOOP("KVNPreferencesDlg", "5 Minutes"), 300},
    {QT_TRANSLATE_NOOP("KVNPreferencesDlg", "20 Minutes"), 1200},
    {QT_TRANSLATE_NOOP("KVNPreferencesDlg", "60 Minutes"), 3600},
};

QStringList linesOf(const QString &text)
{
    // Splitting an empty text would give a list with one empty string, that is, one empty
    // exception instead of none. Blank lines between others are kept as empty entries.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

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
    // The seconds go in as item data: setPreferences() finds the choice by them and preferences()
    // reads them back, so neither depends on the translated text or the order.
    for (const IntervalChoice &choice : intervalChoices)
        m_ui->cbIval->addItem(tr(choice.text), choice.seconds);
    connect(m_ui->buDownloadDir, &QPushButton::clicked, this,
            &KVNPreferencesDlg::chooseDownloadDir);
    connect(m_ui->buDatabaseDir, &QPushButton::clicked, this,
            &KVNPreferencesDlg::chooseDatabaseDir);
    // OK goes through the checks of accept(); Cancel goes straight to QDialog and is not held up
    // by a wrong entry.
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &KVNPreferencesDlg::accept);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Defined where the form class is complete, as the unique_ptr needs it for deletion.
KVNPreferencesDlg::~KVNPreferencesDlg() = default;

void KVNPreferencesDlg::setColumns(const QList<KVNColumn> &columns)
{
    m_ui->tvColumns->clear();
    for (const KVNColumn &column : columns) {
        if (column.number == 0)
            continue; // the icon column is not listed
        auto *row = new QTreeWidgetItem(m_ui->tvColumns, {column.title});
        // Rows and columns are numbered differently, because the icon column is left out: with the
        // columns in order, column 3 is row 2. The number stored here is what isColumnTicked()
        // searches for.
        row->setData(0, Qt::UserRole, column.number);
        const bool fixed = column.number == 1; // the address column always shows
        // Without the enabled flag the user cannot change the tick of the address column, and the
        // line below ticks it even if the column was given as hidden.
        row->setFlags(fixed ? Qt::ItemIsUserCheckable
                            : Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        row->setCheckState(0, fixed || column.visible ? Qt::Checked : Qt::Unchecked);
    }
}

bool KVNPreferencesDlg::isColumnTicked(int number) const
{
    for (int i = 0; i < m_ui->tvColumns->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = m_ui->tvColumns->topLevelItem(i);
        if (row->data(0, Qt::UserRole).toInt() == number)
            return row->checkState(0) == Qt::Checked;
    }
    // A number that is not listed counts as not ticked, and that includes the icon column, 0.
    // Callers must not take this answer as a wish to hide that column.
    return false;
}

void KVNPreferencesDlg::setPreferences(const FleetPreferences &preferences)
{
    m_given = preferences;
    m_ui->gbAutoRefresh->setChecked(preferences.autoRefresh);
    // An interval of 300 selects "5 Minutes"; 90 is not found, which gives index -1 and an empty
    // selection that preferences() recognises.
    m_ui->cbIval->setCurrentIndex(m_ui->cbIval->findData(preferences.refreshInterval));
    m_ui->leDownloadDir->setText(QDir::toNativeSeparators(preferences.backupDirectory));
    m_ui->cbAutoLoad->setChecked(preferences.autoDownload);
    m_ui->cbHttp->setChecked(preferences.proxy.use);
    m_ui->leHttp->setText(preferences.proxy.address);
    m_ui->leHttpPort->setText(QString::number(preferences.proxy.port));
    m_ui->cbNoProxy->setChecked(preferences.proxy.useExceptions);
    m_ui->teNoProxy->clear();
    // One exception to a line, the form that linesOf() takes apart again.
    for (const QString &exception : preferences.proxy.exceptions)
        m_ui->teNoProxy->append(exception);
    m_ui->cbUpdateCheck->setChecked(preferences.updateCheck);
    m_ui->cbAlertDown->setChecked(preferences.alertDown);
    m_ui->cbAlertBack->setChecked(preferences.alertBack);
    m_ui->cbAlertVersion->setChecked(preferences.alertVersion);
}

FleetPreferences KVNPreferencesDlg::preferences() const
{
    FleetPreferences chosen = m_given;
    chosen.autoRefresh = m_ui->gbAutoRefresh->isChecked();
    // No selection means the given interval was none of the choices and the user picked none, so
    // the given one stays.
    if (m_ui->cbIval->currentIndex() >= 0)
        chosen.refreshInterval = m_ui->cbIval->currentData().toInt();
    chosen.backupDirectory = m_ui->leDownloadDir->text();
    chosen.autoDownload = m_ui->cbAutoLoad->isChecked();
    chosen.proxy.use = m_ui->cbHttp->isChecked();
    chosen.proxy.address = m_ui->leHttp->text();
    // accept() checks the port only while the proxy is on, so with the proxy off an unreadable
    // port can still arrive here.
    bool number = false;
    chosen.proxy.port = m_ui->leHttpPort->text().toInt(&number, 10);
    if (!number)
        chosen.proxy.port = 0;
    chosen.proxy.useExceptions = m_ui->cbNoProxy->isChecked();
    chosen.proxy.exceptions = linesOf(m_ui->teNoProxy->toPlainText());
    chosen.updateCheck = m_ui->cbUpdateCheck->isChecked();
    chosen.alertDown = m_ui->cbAlertDown->isChecked();
    chosen.alertBack = m_ui->cbAlertBack->isChecked();
    chosen.alertVersion = m_ui->cbAlertVersion->isChecked();
    return chosen;
}

void KVNPreferencesDlg::setDatabaseDirectory(const QString &directory)
{
    m_ui->leDatabaseDir->setText(directory);
}

QString KVNPreferencesDlg::databaseDirectory() const
{
    return m_ui->leDatabaseDir->text();
}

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
    // The checks stop at the first failure, so the user gets one message at a time.
    const QString backups = m_ui->leDownloadDir->text().trimmed();
    if (backups.isEmpty()) {
        refuse(m_ui->tab_2, m_ui->leDownloadDir, tr("Please choose a backup directory."));
        return;
    }
    // mkpath() creates missing parent directories as well. The directory then exists even if the
    // port check below refuses or the user cancels afterwards.
    if (!QDir(backups).exists() && !QDir().mkpath(backups)) {
        refuse(m_ui->tab_2, m_ui->leDownloadDir,
               tr("The backup directory %1 cannot be created.")
                   .arg(QDir::toNativeSeparators(backups)));
        return;
    }
    if (m_ui->cbHttp->isChecked()) {
        bool number = false;
        const int port = m_ui->leHttpPort->text().trimmed().toInt(&number, 10);
        // "8080" passes; "0", "70000" and "80a" are refused.
        if (!number || port < 1 || port > highestPort) {
            refuse(m_ui->proxy, m_ui->leHttpPort,
                   tr("The proxy port must be a number from 1 to %1.").arg(highestPort));
            return;
        }
    }
    // The qualified call closes the dialog; an unqualified one would call this method again.
    QDialog::accept();
}

void KVNPreferencesDlg::refuse(QWidget *page, QWidget *field, const QString &text)
{
    // The tab comes to the front first, as a field on a hidden page cannot show the focus. The
    // focus is set after the message, so that typing goes on in the field to be corrected.
    m_ui->tabWidget->setCurrentWidget(page);
    UiHooks::warning(this, tr("Preferences"), text);
    field->setFocus();
}
