/*
 * Shows the course of a QueueImport and turns its outcome into a text for the user. The import
 * does the work; its signals drive the labels and the bar here, and its finished signal leads to
 * importFinished(), which passes resultText() to the base class. setSource() has to be called
 * before start(), since a missing device makes the dialog reject.
 */
#include "queues/import2dialog.h"

#include "base/debuglog.h"
#include "base/uihooks.h"
#include "ui_fileloader.h"

namespace {
// Past this many, the result text counts the rest instead of naming them.
constexpr int namedItems = 10;
} // namespace

Import2Dialog::Import2Dialog(QWidget *parent, Qt::WindowFlags flags)
    : ActionDialog(parent, flags), m_import(new QueueImport(this))
{
    setWindowTitle(tr("Duplicate Queues and Drivers"));
    connect(m_import, &QueueImport::stateChanged, this, &Import2Dialog::setState);
    connect(m_import, &QueueImport::fileStarted, this, &Import2Dialog::fileStarted);
    connect(m_import, &QueueImport::requestFailed, this, &Import2Dialog::requestFailed);
    connect(m_import, &QueueImport::finished, this, &Import2Dialog::importFinished);
}

void Import2Dialog::setSource(const QString &device, const QStringList &keys)
{
    m_import->setSource(device, keys);
}

void Import2Dialog::start()
{
    // An import is started only from its None state, so a second start() closes the dialog instead
    // of running it again.
    if (m_import->device().isEmpty() || m_import->state() != QueueImport::None) {
        reject();
        return;
    }
    debugLog(0, "<13>Loading queues and drivers from '%s'\n", qPrintable(m_import->device()));
    m_import->start();
}

void Import2Dialog::abort()
{
    m_import->abort();
    ActionDialog::abort();
}

void Import2Dialog::setState(int newstate)
{
    QProgressBar *bar = form()->pbTotal;
    form()->lbStatistic->clear();
    switch (newstate) {
    case QueueImport::Printers:
    case QueueImport::Drivers:
        form()->lbAction->setText(newstate == QueueImport::Printers ? tr("Load queues")
                                                                    : tr("Load drivers"));
        bar->setFormat(QString());
        bar->setRange(0, 0);
        bar->setValue(1);
        break;
    case QueueImport::Files:
        form()->lbAction->setText(tr("Loading driver files ..."));
        // QProgressBar puts its value for %v and its maximum for %m: with 12 files the text begins
        // as "File 1 of 12".
        bar->setFormat(tr("File %v of %m"));
        bar->setRange(0, int(m_import->fileNames().size()));
        bar->setValue(1);
        break;
    default:
        break;
    }
}

void Import2Dialog::fileStarted(int index, int, const QString &name)
{
    // index counts from 0, the display from 1.
    form()->pbTotal->setValue(index + 1);
    form()->lbStatistic->setText(tr("Loading %1 ...").arg(name));
}

void Import2Dialog::requestFailed(const QString &text)
{
    UiHooks::warning(this, tr("Error"), text);
    // Only noted here; importFinished() does the closing, once the result has been handed to
    // finish().
    m_closeWhenFinished = true;
}

QString Import2Dialog::resultText() const
{
    if (m_import->failed())
        return tr("An error occured while duplicating queues and drivers.");
    QStringList missing = m_import->missingItems();
    if (missing.isEmpty())
        return tr("Queues and drivers have been duplicated.");
    // With 13 missing items this is 3, so ten are named and "3 more" follows. With exactly 10 it
    // is 0 and all are named.
    const qsizetype more = missing.size() - namedItems;
    if (more > 0) {
        missing = missing.mid(0, namedItems);
        missing << tr("%n more", nullptr, int(more));
    }
    // The item names are filled in last, so a "%1" inside a name is not taken for a placeholder.
    return tr("Duplicated %1 queues, %2 drivers and %3 new driver files. Not duplicated: %4.")
        .arg(m_import->storedPrinters())
        .arg(m_import->storedDrivers())
        .arg(m_import->storedFiles())
        .arg(missing.join(QStringLiteral(", ")));
}

void Import2Dialog::importFinished()
{
    finish(resultText());
    // A failed request closes the dialog (the box has told the user); the error stays set.
    if (m_closeWhenFinished)
        accept();
}
