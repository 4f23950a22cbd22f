#include "app/log.h"

#include "base/debuglog.h"
#include "base/eventlog.h"
#include "base/latin1.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QTime>
#include <QTimer>
#include <QTreeWidget>

namespace {
Log *g_log = nullptr;
}

Log::Log(QTreeWidget *view) : QObject(view), m_view(view) {}

Log::~Log()
{
    if (g_log == this) {
        g_log = nullptr;
        EventLog::setSink(nullptr);
    }
}

void Log::attach(QTreeWidget *view)
{
    // The log is its pane's child and goes with it, so that nothing writes into a
    // destroyed view; an earlier pane keeps its own, which no longer receives entries.
    g_log = new Log(view);

    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setRootIsDecorated(false);
    view->clear();
    view->header()->hide();
    view->setColumnCount(columnCount);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, g_log, &Log::contextMenu);

    debugLog(0, "<9>log columns: %d\n", view->columnCount());
    EventLog::setSink(&Log::add);
}

void Log::add(int kind, const QString &text)
{
    if (g_log != nullptr && g_log->m_view != nullptr)
        g_log->append(kind, text);
}

void Log::info(const QString &text)
{
    add(EventLog::Information, text);
}

// The words are padded to the width of the widest, so that saved lines stay in columns.
QString Log::kindText(int kind)
{
    constexpr int width = 11;
    switch (kind) {
    case EventLog::Error:
        return tr("Error").leftJustified(width);
    case EventLog::Warning:
        return tr("Warning").leftJustified(width);
    case EventLog::Information:
        return tr("Information").leftJustified(width);
    case EventLog::Debug:
        return tr("Debug").leftJustified(width);
    case EventLog::DebugOutput:
        return tr("DEBUG");
    default:
        return QStringLiteral(": %1").arg(kind);
    }
}

void Log::append(int kind, const QString &text)
{
    if (m_count + 1 > m_maximum) {
        int removed = 0;
        while (removed < m_maximum / 2 && m_view->topLevelItemCount() > 0) {
            delete m_view->takeTopLevelItem(0);
            ++removed;
        }
        m_widths.remove(0, qMin(qsizetype(removed), m_widths.size()));
        m_count -= removed;
    }

    // A reader at the end of the log keeps seeing the newest entry; one who scrolled up to
    // read stays where they are.
    // Entries that come in a burst are followed once, when the burst is over.
    const QScrollBar *scrollBar = m_view->verticalScrollBar();
    if (!m_followPending && scrollBar->value() == scrollBar->maximum()) {
        m_followPending = true;
        QTimer::singleShot(0, this, [this] {
            m_followPending = false;
            if (m_view)
                m_view->scrollToBottom();
        });
    }
    const QString time =
        QLocale::system().toString(QTime::currentTime(), QLocale::ShortFormat) + QLatin1Char(' ');
    m_view->addTopLevelItem(new QTreeWidgetItem({time, kindText(kind), text}));

    // Each entry is measured once, as it comes. Resizing is costly with many rows: only on
    // the first and every twentieth entry, and from the kept measures; measuring the whole
    // log again took longer the fuller it was, and a refresh of many devices that do not
    // answer adds an entry for each.
    const int row = m_view->topLevelItemCount() - 1;
    EntryWidths widths{};
    for (int column = 0; column < columnCount; ++column)
        widths[column] = m_view->sizeHintForIndex(m_view->model()->index(row, column)).width();
    m_widths.append(widths);
    if (m_count % 20 == 0) {
        for (int column = 0; column < columnCount; ++column) {
            int widest = 0;
            for (const EntryWidths &entry : std::as_const(m_widths))
                widest = qMax(widest, entry[column]);
            m_view->setColumnWidth(column, widest);
        }
    }
    ++m_count;
}

void Log::contextMenu(const QPoint &)
{
    if (m_view == nullptr)
        return;
    QMenu menu(m_view);
    QAction *clearAction = menu.addAction(tr("Clear eventlog"));
    QAction *saveAction = menu.addAction(tr("Save eventlog"));
    QAction *chosen = menu.exec(QCursor::pos());
    if (chosen == clearAction)
        clearEntries();
    else if (chosen == saveAction)
        saveToFile();
}

void Log::clearEntries()
{
    m_view->clear();
    m_widths.clear();
    m_count = 0;
}

void Log::saveToFile()
{
    QPointer<QTreeWidget> view = m_view;
    // The chooser would confirm replacing the name typed, which is not the file written
    // when ".txt" is appended; the question below is about the file written.
    QString fileName = QFileDialog::getSaveFileName(view, tr("Save eventlog"), QDir::currentPath(),
                                                    QStringLiteral("*.txt"), nullptr,
                                                    QFileDialog::DontConfirmOverwrite);
    if (fileName.isEmpty() || view == nullptr)
        return;
    if (!fileName.endsWith(QLatin1String(".txt")))
        fileName += QLatin1String(".txt");
    if (QFileInfo(fileName).isFile()) {
        const auto answer = QMessageBox::question(
            view, tr("Save eventlog"),
            tr("%1 already exists.\nDo you want to replace it?").arg(fileName),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes || view == nullptr)
            return;
    }

    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QMessageBox::warning(view, tr("Error"), tr("Failed to open %1").arg(fileName));
        return;
    }
    for (int row = 0; row < view->topLevelItemCount(); ++row) {
        const QTreeWidgetItem *item = view->topLevelItem(row);
        const QString line = QStringLiteral("%1 : %2 : %3\n")
                                 .arg(item->text(0), item->text(1), item->text(2));
        file.write(latin1Bytes(line));
    }
    file.close();
    QMessageBox::information(view, tr("Save eventlog"), tr("Eventlog saved as %1.").arg(fileName),
                             QMessageBox::Ok);
}
