#include "app/eventlog.h"
#include "app/log.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Runs `step` on the next modal dialog or pop-up menu that opens.
void whenOpen(std::function<void(QWidget *)> step)
{
    QTimer::singleShot(0, [step] {
        QWidget *widget = QApplication::activePopupWidget();
        if (!widget)
            widget = QApplication::activeModalWidget();
        if (!widget) {
            whenOpen(step);
            return;
        }
        step(widget);
    });
}

void chooseMenuEntry(const QString &text)
{
    whenOpen([text](QWidget *widget) {
        auto *menu = qobject_cast<QMenu *>(widget);
        QVERIFY(menu);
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

} // namespace

class TestEventLog : public QObject
{
    Q_OBJECT
private:
    QTreeWidget *m_view = nullptr;
    QTemporaryDir m_dir;

    QStringList kinds() const
    {
        QStringList result;
        for (int i = 0; i < m_view->topLevelItemCount(); ++i)
            result << m_view->topLevelItem(i)->text(1);
        return result;
    }

    // Saves through the context menu, typing `name` into the file dialog; returns the
    // texts of the message box that follows.
    QPair<QString, QString> saveAs(const QString &name)
    {
        QPair<QString, QString> box;
        chooseMenuEntry(QStringLiteral("Save eventlog"));
        QTimer::singleShot(50, [this, name, &box] {
            whenOpen([name](QWidget *widget) {
                auto *dialog = qobject_cast<QFileDialog *>(widget);
                QVERIFY(dialog);
                QCOMPARE(dialog->windowTitle(), QStringLiteral("Save eventlog"));
                QCOMPARE(dialog->nameFilters(), QStringList{"*.txt"});
                // Typed, as a user would: directory first, then the name.
                const QFileInfo target(name);
                dialog->setDirectory(target.absolutePath());
                auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                QVERIFY(edit);
                edit->setText(target.fileName());
                static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
            });
            QTimer::singleShot(100, [&box] {
                whenOpen([&box](QWidget *widget) {
                    auto *message = qobject_cast<QMessageBox *>(widget);
                    QVERIFY(message);
                    box = {message->windowTitle(), message->text()};
                    message->accept();
                });
            });
        });
        emit m_view->customContextMenuRequested(QPoint(1, 1));
        return box;
    }

private slots:
    void init()
    {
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

    void clearFromTheMenu()
    {
        for (int i = 0; i < 1000; ++i)
            Log::info(QStringLiteral("before"));
        chooseMenuEntry(QStringLiteral("Clear eventlog"));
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
        const auto box = saveAs(m_dir.filePath(chosen));
        const QString path = m_dir.filePath(written);
        QCOMPARE(box.first, QStringLiteral("Save eventlog"));
        QCOMPARE(box.second, QStringLiteral("Eventlog saved as %1.").arg(path));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const QByteArray time0 = m_view->topLevelItem(0)->text(0).toLatin1();
        const QByteArray time1 = m_view->topLevelItem(1)->text(0).toLatin1();
        QCOMPARE(bytes, time0 + " : Warning     : caf\xe9 ? line1\nline2\n" + time1 +
                            " : : 7 : seven\n");
    }

    void saveEmptyLog()
    {
        const auto box = saveAs(m_dir.filePath(QStringLiteral("empty")));
        QCOMPARE(box.second,
                 QStringLiteral("Eventlog saved as %1.").arg(m_dir.filePath("empty.txt")));
        QCOMPARE(QFileInfo(m_dir.filePath("empty.txt")).size(), 0);
    }

    void saveFailure()
    {
        Log::info(QStringLiteral("kept"));
        const QString path = m_dir.filePath(QStringLiteral("blocked.txt"));
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("blocked.txt"))); // a directory cannot be opened as a file
        const auto box = saveAs(path);
        QCOMPARE(box.first, QStringLiteral("Error"));
        QCOMPARE(box.second, QStringLiteral("Failed to open %1").arg(path));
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
