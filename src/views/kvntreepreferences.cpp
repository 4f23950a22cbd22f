// The device tree's preferences: the dialog filled from the tree's state, and what the
// user accepted applied and saved at once.
#include "views/kvntree.h"

#include "base/appsettings.h"
#include "base/debuglog.h"
#include "base/uihooks.h"
#include "queues/database.h"
#include "ui_kvnpreferencesdlg.h"
#include "views/kvnpreferencesdlg.h"

#include <QDir>

namespace {

struct IntervalChoice
{
    const char *text;
    int seconds;
};

const IntervalChoice intervalChoices[] = {
    {QT_TRANSLATE_NOOP("KVNTree", "30 Seconds"), 30},
    {QT_TRANSLATE_NOOP("KVNTree", "1 Minute"), 60},
    {QT_TRANSLATE_NOOP("KVNTree", "5 Minutes"), 300},
    {QT_TRANSLATE_NOOP("KVNTree", "20 Minutes"), 1200},
    {QT_TRANSLATE_NOOP("KVNTree", "60 Minutes"), 3600},
};

// The address and host-name columns are always shown.
constexpr int firstOptionalColumn = 3;

// One row per column from column 1 on; the address column's row cannot be changed.
void fillColumnList(QTreeWidget *list, const QList<KVNColumn> &columns)
{
    for (const KVNColumn &column : columns) {
        if (column.number == 0)
            continue;
        auto *row = new QTreeWidgetItem(list, {column.title});
        const bool fixed = column.number == 1;
        row->setFlags(fixed ? Qt::ItemIsUserCheckable
                            : Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        row->setCheckState(0, fixed || column.visible ? Qt::Checked : Qt::Unchecked);
    }
}

// An interval that is none of the choices is shown with none selected, and kept.
void fillIntervals(QComboBox *box, int seconds)
{
    for (const IntervalChoice &choice : intervalChoices)
        box->addItem(KVNTree::tr(choice.text), choice.seconds);
    box->setCurrentIndex(box->findData(seconds));
}

QStringList linesOf(const QString &text)
{
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

// Moves the local database to `directory` once the user has agreed. A database that
// cannot be opened there is reported with its reason, and the previous one is opened
// again, so that the program goes on with the data it had.
void moveDatabase(QWidget *parent, const QString &directory)
{
    if (!UiHooks::question(parent, KVNTree::tr("Alter database directory"),
                           KVNTree::tr("The queues and drivers stored so far stay in %1 and are "
                                       "not shown while the database in %2 is in use.\n"
                                       "Use the database in %2?")
                               .arg(QDir::toNativeSeparators(databaseDirectory()),
                                    QDir::toNativeSeparators(directory)))) {
        debugLog(0, "<3>database directory kept\n");
        return;
    }
    debugLog(0, "<3>new database directory %s\n", qPrintable(directory));
    const QString previous = databaseDirectory();
    closeDatabase();
    if (openDatabase(directory)) {
        ScopedSettings settings;
        settings.setValue(QStringLiteral("Config/databasedir"),
                          QDir::toNativeSeparators(directory));
        return;
    }
    QString text = KVNTree::tr("Failed to open the database in %1: %2")
                       .arg(QDir::toNativeSeparators(directory), lastDatabaseError());
    if (previous.isEmpty())
        text += QLatin1Char('\n') + KVNTree::tr("No database is open.");
    else if (openDatabase(previous))
        text +=
            QLatin1Char('\n') +
            KVNTree::tr("The database in %1 stays in use.").arg(QDir::toNativeSeparators(previous));
    else
        text +=
            QLatin1Char('\n') + KVNTree::tr("The database in %1 cannot be opened again: %2")
                                    .arg(QDir::toNativeSeparators(previous), lastDatabaseError());
    UiHooks::warning(parent, KVNTree::tr("Alter database directory"), text);
}

} // namespace

void KVNTree::preferences()
{
    KVNPreferencesDlg dialog(this);
    Ui::KVNPreferencesDlg *form = dialog.form();
    if (!m_shortView)
        storeColumnState();
    fillColumnList(form->tvColumns, m_columns);
    form->gbAutoRefresh->setChecked(m_preferences.autoRefresh);
    fillIntervals(form->cbIval, m_preferences.refreshInterval);
    form->leDownloadDir->setText(QDir::toNativeSeparators(m_preferences.backupDirectory));
    form->cbAutoLoad->setChecked(m_preferences.autoDownload);
    const QString databaseShown = QDir::toNativeSeparators(databaseDirectory());
    form->leDatabaseDir->setText(databaseShown);
    form->cbHttp->setChecked(m_preferences.proxy.use);
    form->leHttp->setText(m_preferences.proxy.address);
    form->leHttpPort->setText(QString::number(m_preferences.proxy.port));
    form->cbNoProxy->setChecked(m_preferences.proxy.useExceptions);
    for (const QString &exception : std::as_const(m_preferences.proxy.exceptions))
        form->teNoProxy->append(exception);
    form->cbUpdateCheck->setChecked(m_preferences.updateCheck);

    if (dialog.exec() != QDialog::Accepted)
        return;

    for (int number = firstOptionalColumn; number < m_columns.size(); ++number)
        m_columns[number].visible =
            form->tvColumns->topLevelItem(number - 1)->checkState(0) == Qt::Checked;
    m_columns[1].visible = true;
    m_columns[2].visible = true;
    // In the short view the choice takes effect when the view ends.
    if (!m_shortView)
        applyColumns();

    const int seconds = form->cbIval->currentIndex() >= 0 ? form->cbIval->currentData().toInt()
                                                          : m_preferences.refreshInterval;
    debugLog(0, "<3>preferences: refresh %s every %d s\n",
             form->gbAutoRefresh->isChecked() ? "on" : "off", seconds);
    setAutoRefresh(form->gbAutoRefresh->isChecked(), seconds);

    m_preferences.backupDirectory = form->leDownloadDir->text();
    m_preferences.autoDownload = form->cbAutoLoad->isChecked();

    if (form->leDatabaseDir->text() != databaseShown)
        moveDatabase(this, form->leDatabaseDir->text());

    m_preferences.proxy.use = form->cbHttp->isChecked();
    m_preferences.proxy.address = form->leHttp->text();
    bool number = false;
    m_preferences.proxy.port = form->leHttpPort->text().toInt(&number, 10);
    if (!number)
        m_preferences.proxy.port = 0;
    m_preferences.proxy.useExceptions = form->cbNoProxy->isChecked();
    m_preferences.proxy.exceptions = linesOf(form->teNoProxy->toPlainText());
    m_preferences.updateCheck = form->cbUpdateCheck->isChecked();
    applyProxy();
    saveSettings();
}
