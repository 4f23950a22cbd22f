#include "app/log.h"
#include "base/eventlog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Runs `step` on the next pop-up menu or modal dialog of type T that opens, for as long as
// `context` lives.
template <typename T> void whenOpen(QObject *context, std::function<void(T *)> step)
{
    QTimer::singleShot(0, context, [context, step] {
        QWidget *widget = QApplication::activePopupWidget();
        if (!widget)
            widget = QApplication::activeModalWidget();
        if (auto *wanted = qobject_cast<T *>(widget))
            step(wanted);
        else
            whenOpen(context, step);
    });
}

void chooseMenuEntry(QObject *context, const QString &text)
{
    whenOpen<QMenu>(context, [text](QMenu *menu) {
        QStringList texts;
        for (QAction *action : menu->actions())
            texts << action->text();
        QCOMPARE(texts, (QStringList{"Clear eventlog", "Save eventlog"}));
        for (QAction *action : menu->actions()) {
            if (action->text() == text) {
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
            }
        }
    });
}

// Title and text of each message box that opened.
using Boxes = QList<QPair<QString, QString>>;

// Answers the message boxes that open one after another with `answers` in turn (OK, or
// else No, once they run out) and records them in `boxes`.
void answerBoxes(QObject *context, Boxes *boxes, QList<QMessageBox::StandardButton> answers)
{
    whenOpen<QMessageBox>(context, [context, boxes, answers](QMessageBox *box) mutable {
        boxes->append({box->windowTitle(), box->text()});
        QMessageBox::StandardButton answer = QMessageBox::Ok;
        if (!answers.isEmpty())
            answer = answers.takeFirst();
        else if (box->button(QMessageBox::Ok) == nullptr)
            answer = QMessageBox::No;
        QAbstractButton *button = box->button(answer);
        if (button == nullptr) {
            box->reject();
            QFAIL(qPrintable("no such answer to: " + box->text()));
        }
        button->click();
        answerBoxes(context, boxes, answers);
    });
}

} // namespace

class TestEventLog : public QObject
{
    Q_OBJECT
private:
    QTreeWidget *m_view = nullptr;
    std::unique_ptr<QTemporaryDir> m_dir;

    QStringList kinds() const
    {
        QStringList result;
        for (int i = 0; i < m_view->topLevelItemCount(); ++i)
            result << m_view->topLevelItem(i)->text(1);
        return result;
    }

    // Saves through the context menu, typing `name` into the file dialog as a user would
    // and pressing Save; answers the message boxes that follow (see answerBoxes) and
    // returns them.
    Boxes saveAs(const QString &name, const QList<QMessageBox::StandardButton> &answers = {})
    {
        QObject context; // ends the waiting for dialogs when the save is over
        Boxes boxes;
        chooseMenuEntry(&context, QStringLiteral("Save eventlog"));
        whenOpen<QFileDialog>(&context, [&](QFileDialog *dialog) {
            // A failed check, or a name the dialog itself refused, must not leave the test
            // waiting for ever.
            const auto close = qScopeGuard([dialog] {
                if (dialog->isVisible())
                    dialog->reject();
            });
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Save eventlog"));
            QCOMPARE(dialog->nameFilters(), QStringList{"*.txt"});
            const QFileInfo target(name);
            dialog->setDirectory(target.absolutePath());
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            QVERIFY(edit);
            edit->setText(target.fileName());
            answerBoxes(&context, &boxes, answers);
            // Save, as the button does (accept() is protected in QFileDialog).
            static_cast<QDialog *>(dialog)->accept();
        });
        emit m_view->customContextMenuRequested(QPoint(1, 1));
        return boxes;
    }

    void writeFile(const QString &path, const QByteArray &content)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
    }

    QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_view = new QTreeWidget;
        m_view->show();
        Log::attach(m_view);
    }

    void cleanup()
    {
        delete m_view;
        m_view = nullptr;
    }

    void attachPreparesThePane()
    {
        QCOMPARE(m_view->columnCount(), 3);
        QVERIFY(m_view->isHeaderHidden());
        QCOMPARE(m_view->selectionMode(), QAbstractItemView::NoSelection);
        QVERIFY(!m_view->rootIsDecorated());
        QCOMPARE(m_view->contextMenuPolicy(), Qt::CustomContextMenu);
    }

    void kindTexts()
    {
        for (int kind : {0, 1, 2, 3, 4, 7, -1})
            Log::add(kind, QStringLiteral("message"));
        Log::info(QStringLiteral("info"));
        QCOMPARE(kinds(), (QStringList{"Error      ", "Warning    ", "Information", "Debug      ",
                                       "DEBUG", ": 7", ": -1", "Information"}));
        const QTreeWidgetItem *item = m_view->topLevelItem(0);
        QVERIFY(item->text(0).endsWith(QLatin1Char(' ')));
        QCOMPARE(item->text(2), QStringLiteral("message"));
    }

    // While the reader is at the end of the log, new entries come into view; once the
    // reader has scrolled up, the view stays where it is.
    void followsNewEntriesAtTheEnd()
    {
        m_view->resize(300, 120);
        for (int i = 0; i < 50; ++i)
            Log::add(2, QStringLiteral("entry %1").arg(i));
        QScrollBar *bar = m_view->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        QTRY_COMPARE(bar->value(), bar->maximum());
        const int before = bar->maximum();
        Log::add(2, QStringLiteral("newest"));
        QTRY_VERIFY(bar->maximum() > before);
        QTRY_COMPARE(bar->value(), bar->maximum());
        const QRect newest = m_view->visualItemRect(m_view->topLevelItem(50));
        QVERIFY(m_view->viewport()->rect().contains(newest));

        bar->setValue(0);
        const int top = bar->maximum();
        for (int i = 0; i < 5; ++i)
            Log::add(2, QStringLiteral("while reading %1").arg(i));
        QTRY_VERIFY(bar->maximum() > top);
        QCoreApplication::processEvents(); // the view would follow from the event loop
        QCOMPARE(bar->value(), 0);
    }

    void widgetFreeCodeReachesTheLog()
    {
        EventLog::warning(QStringLiteral("from the engine"));
        QCOMPARE(m_view->topLevelItemCount(), 1);
        QCOMPARE(m_view->topLevelItem(0)->text(1), QStringLiteral("Warning    "));
        delete m_view;
        m_view = nullptr;
        // The log went with its pane: later entries are dropped, nothing crashes.
        EventLog::warning(QStringLiteral("after the pane"));
        Log::info(QStringLiteral("after the pane"));
    }

    void oldestHalfDropped()
    {
        for (int i = 1; i <= 1025; ++i)
            Log::add(2, QString::number(i));
        QCOMPARE(m_view->topLevelItemCount(), 513);
        QCOMPARE(m_view->topLevelItem(0)->text(2), QStringLiteral("513"));
        QCOMPARE(m_view->topLevelItem(512)->text(2), QStringLiteral("1025"));
    }

    void columnsFollowTheFirstAndEveryTwentiethEntry()
    {
        Log::add(2, QStringLiteral("short"));
        const int first = m_view->columnWidth(2);
        for (int i = 1; i < 20; ++i)
            Log::add(2, QString(200, QLatin1Char('w')));
        QCOMPARE(m_view->columnWidth(2), first); // entries 2..20 do not resize
        Log::add(2, QString(200, QLatin1Char('w')));
        QVERIFY(m_view->columnWidth(2) > first); // the 21st does
    }

    // When the columns are resized they fit the entries the log holds, as a view measuring
    // each of its rows would make them: also once the older half, the widest entry with
    // it, has gone, and after the log was cleared.
    void columnsFitTheKeptEntries_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("wideAt");
        QTest::addColumn<bool>("wideKept");
        QTest::newRow("twenty-first entry") << 21 << 5 << true;
        QTest::newRow("widest entry dropped") << Log::maximumEntries + 9 << 2 << false;
        QTest::newRow("widest entry kept") << Log::maximumEntries + 9 << 600 << true;
        QTest::newRow("cleared") << 0 << 0 << false;
    }

    void columnsFitTheKeptEntries()
    {
        QFETCH(int, entries);
        QFETCH(int, wideAt);
        QFETCH(bool, wideKept);
        const QString wide = QString(120, QLatin1Char('w'));
        if (entries == 0) {
            // A wide entry, then the log is cleared and starts again with short ones.
            Log::add(2, wide);
            QObject context;
            chooseMenuEntry(&context, QStringLiteral("Clear eventlog"));
            emit m_view->customContextMenuRequested(QPoint(1, 1));
            QCOMPARE(m_view->topLevelItemCount(), 0);
            entries = 21;
            wideAt = -1;
        }
        for (int i = 0; i < entries; ++i)
            Log::add(2, i == wideAt ? wide : QStringLiteral("short %1").arg(i));
        const auto *view = static_cast<const QAbstractItemView *>(m_view);
        for (int column = 0; column < 2; ++column)
            QCOMPARE(m_view->columnWidth(column), view->sizeHintForColumn(column));
        // The last column also stretches to the pane's edge.
        QVERIFY(m_view->columnWidth(2) >= view->sizeHintForColumn(2));
        QCOMPARE(m_view->columnWidth(2) > m_view->fontMetrics().horizontalAdvance(wide), wideKept);
    }

    void clearFromTheMenu()
    {
        for (int i = 0; i < 1000; ++i)
            Log::info(QStringLiteral("before"));
        QObject context;
        chooseMenuEntry(&context, QStringLiteral("Clear eventlog"));
        emit m_view->customContextMenuRequested(QPoint(1, 1));
        QCOMPARE(m_view->topLevelItemCount(), 0);
        // The count starts again: 1024 new entries stay before the first drop.
        for (int i = 0; i < 1024; ++i)
            Log::info(QStringLiteral("after"));
        QCOMPARE(m_view->topLevelItemCount(), 1024);
    }

    void saveNames_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("no extension") << "log" << "log.txt";
        QTest::newRow("extension") << "log.txt" << "log.txt";
        QTest::newRow("upper case extension") << "log.TXT" << "log.TXT.txt";
    }

    void saveNames()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        Log::add(1, QStringLiteral("caf\u00e9 \u20ac line1\nline2"));
        Log::add(7, QStringLiteral("seven"));
        const Boxes boxes = saveAs(m_dir->filePath(chosen));
        const QString path = m_dir->filePath(written);
        QCOMPARE(boxes,
                 (Boxes{{"Save eventlog", QStringLiteral("Eventlog saved as %1.").arg(path)}}));

        const QByteArray time0 = m_view->topLevelItem(0)->text(0).toLatin1();
        const QByteArray time1 = m_view->topLevelItem(1)->text(0).toLatin1();
        QCOMPARE(readFile(path),
                 time0 + " : Warning     : caf\xe9 ? line1\nline2\n" + time1 + " : : 7 : seven\n");
    }

    void saveEmptyLog()
    {
        const Boxes boxes = saveAs(m_dir->filePath(QStringLiteral("empty")));
        QCOMPARE(
            boxes,
            (Boxes{{"Save eventlog",
                    QStringLiteral("Eventlog saved as %1.").arg(m_dir->filePath("empty.txt"))}}));
        QCOMPARE(QFileInfo(m_dir->filePath("empty.txt")).size(), 0);
    }

    // The file written is asked about, whether its name was typed or completed.
    void replacingAsksFirst_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("replace");
        QTest::newRow("typed without extension, No") << "mylog" << false;
        QTest::newRow("typed without extension, Yes") << "mylog" << true;
        QTest::newRow("typed in full, No") << "mylog.txt" << false;
        QTest::newRow("typed in full, Yes") << "mylog.txt" << true;
    }

    void replacingAsksFirst()
    {
        QFETCH(QString, typed);
        QFETCH(bool, replace);
        const QString path = m_dir->filePath(QStringLiteral("mylog.txt"));
        writeFile(path, "old content\n");
        Log::info(QStringLiteral("new content"));

        const Boxes boxes =
            saveAs(m_dir->filePath(typed), {replace ? QMessageBox::Yes : QMessageBox::No});
        const QPair<QString, QString> question{
            "Save eventlog",
            QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(path)};
        if (!replace) {
            QCOMPARE(boxes, Boxes{question});
            QCOMPARE(readFile(path), QByteArray("old content\n"));
        } else {
            QCOMPARE(boxes,
                     (Boxes{question,
                            {"Save eventlog", QStringLiteral("Eventlog saved as %1.").arg(path)}}));
            QVERIFY(readFile(path).endsWith(" : Information : new content\n"));
        }
        // Only the file written is looked at: a file of the typed name is never touched.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"mylog.txt"});
    }

    // A file of the name typed is not the one written: no question, "mylog.txt" is new.
    void typedNameExistingWithoutExtension()
    {
        const QString typed = m_dir->filePath(QStringLiteral("mylog"));
        writeFile(typed, "other file\n");
        Log::info(QStringLiteral("entry"));
        const QString path = m_dir->filePath(QStringLiteral("mylog.txt"));
        const Boxes boxes = saveAs(typed);
        QCOMPARE(boxes,
                 (Boxes{{"Save eventlog", QStringLiteral("Eventlog saved as %1.").arg(path)}}));
        QCOMPARE(readFile(typed), QByteArray("other file\n"));
        QVERIFY(readFile(path).endsWith(" : Information : entry\n"));
    }

    void saveFailure()
    {
        Log::info(QStringLiteral("kept"));
        // The name typed is free, but the file written would be a directory.
        const QString path = m_dir->filePath(QStringLiteral("blocked.txt"));
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("blocked.txt")));
        const Boxes boxes = saveAs(m_dir->filePath(QStringLiteral("blocked")));
        QCOMPARE(boxes, (Boxes{{"Error", QStringLiteral("Failed to open %1").arg(path)}}));
        QCOMPARE(m_view->topLevelItemCount(), 1);
    }

    void secondAttachStartsOver()
    {
        Log::info(QStringLiteral("old"));
        QTreeWidget other;
        Log::attach(&other);
        Log::info(QStringLiteral("new"));
        QCOMPARE(m_view->topLevelItemCount(), 1);
        QCOMPARE(other.topLevelItemCount(), 1);
    }
};

QTEST_MAIN(TestEventLog)
#include "tst_eventlog.moc"
