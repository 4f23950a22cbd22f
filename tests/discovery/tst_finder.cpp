// The "Find KVNs" dialog and the range editor, driven through their widgets on the
// offscreen platform: validator, typing and pasting addresses, range editing and its
// warnings, the stored range list, the running and idle states with their progress, the
// result list, what "Add" and "Add all" hand over, and the keyboard.
#include "../support/modalstep.h"
#include "app/startup.h"
#include "discovery/device.h"
#include "discovery/finder.h"
#include "discovery/iprange.h"
#include "discovery/rangedlg.h"
#include "discovery/rangevalidator.h"
#include "discovery/server.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <functional>

namespace {

// Looks the edit up by its object name at any depth below the dialog. The result is null if name
// or type does not match, and callers use it unchecked.
QLineEdit *edit(QWidget *dialog, const char *name)
{
    return dialog->findChild<QLineEdit *>(QLatin1String(name));
}

// Empties a masked edit and types into it from its first position, as a user would.
void type(QLineEdit *lineEdit, const QString &digits)
{
    lineEdit->setFocus();
    lineEdit->selectAll();
    QTest::keyClick(lineEdit, Qt::Key_Delete);
    // Keys fill a masked edit from the cursor on, so without this step they could land in a later
    // octet.
    lineEdit->setCursorPosition(0);
    QTest::keyClicks(lineEdit, digits);
}

// The ends are text rather than QHostAddress so that a test can store entries that do not parse,
// such as "not an address".
struct Range
{
    QString from;
    QString to;
    bool active;
};

// Writes the list in the layout the dialog reads: group Finder, array ranges, keys from, to and
// active. The old group is removed first so that a shorter list leaves no rows behind. Call it
// before making a Finder, which reads the list when it is built and writes its own back when it is
// destroyed.
void storeRanges(const QList<Range> &ranges)
{
    QSettings settings;
    settings.remove(QStringLiteral("Finder"));
    settings.beginGroup(QStringLiteral("Finder"));
    settings.beginWriteArray(QStringLiteral("ranges"));
    for (int i = 0; i < ranges.size(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(QStringLiteral("from"), ranges[i].from);
        settings.setValue(QStringLiteral("to"), ranges[i].to);
        settings.setValue(QStringLiteral("active"), ranges[i].active);
    }
    settings.endArray();
    settings.endGroup();
}

QStringList storedRanges()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("Finder"));
    QStringList rows;
    const int count = settings.beginReadArray(QStringLiteral("ranges"));
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        rows << settings.value("from").toString() + " " + settings.value("to").toString() +
                    (settings.value("active").toBool() ? " on" : " off");
    }
    settings.endArray();
    return rows;
}

// Every row of one of the dialog's lists, its columns joined by separator; a row with a
// check box ends in " on" or " off".
QStringList rows(Finder &finder, const char *tree, const QString &separator)
{
    auto *widget = finder.findChild<QTreeWidget *>(QLatin1String(tree));
    QStringList rows;
    for (int i = 0; i < widget->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = widget->topLevelItem(i);
        QStringList columns;
        for (int column = 0; column < widget->columnCount(); ++column)
            columns << item->text(column);
        QString row = columns.join(separator);
        // checkState() alone reports Unchecked for an item without a check box too. Asking whether
        // the role holds data tells the two apart, so result rows get no " off".
        if (item->data(0, Qt::CheckStateRole).isValid())
            row += item->checkState(0) == Qt::Checked ? " on" : " off";
        rows << row;
    }
    return rows;
}

// "from - to on|off"
QStringList rangeRows(Finder &finder)
{
    return rows(finder, "twRanges", " ");
}

// "ip|host name|default name|version"
QStringList resultRows(Finder &finder)
{
    return rows(finder, "twKVN", "|");
}

// Makes a result as the engine would report it. The default name is derived from the host name:
// "kvn-a" gives "KVNKVN-A", which is the text the expected rows contain.
Device device(const QString &ip, const QString &name, const QString &version = "16.4.2")
{
    Device d;
    d.ip = ip;
    d.hostName = name;
    d.defaultName = "KVN" + name.toUpper();
    d.swVersion = version;
    d.typeCode = QStringLiteral("243");
    return d;
}

// T is the widget class without the star, as in child<QLabel>(finder, "lbIP"). Object name and
// class must both match, otherwise the result is null.
template <typename T> T *child(QWidget &parent, const char *name)
{
    return parent.findChild<T *>(QLatin1String(name));
}

// A search runs while its button offers to cancel it.
bool searchRuns(Finder &finder)
{
    return child<QPushButton>(finder, "buStart")->text() == QLatin1String("Cancel");
}

// Picks the entry of the open pop-up menu with this text, as the keyboard would.
bool chooseFromPopup(const QString &text)
{
    // The menu has to be open already, so this must run from inside the menu's event loop, for
    // instance from a timer set before it opens.
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu)
        return false;
    for (QAction *action : menu->actions()) {
        // A prefix is enough because the text of a standard edit action can carry its shortcut
        // behind a tab.
        if (action->text().startsWith(text)) {
            menu->setActiveAction(action);
            QTest::keyClick(menu, Qt::Key_Return);
            return true;
        }
    }
    // An open menu would keep its event loop running and block the test, so it is closed when the
    // entry is not found.
    menu->close();
    return false;
}

} // namespace

class TestFinder : public QObject
{
    Q_OBJECT
private slots:
    // A QSettings made without arguments finds its store through the application's names, so these
    // must be set before init() first calls storeRanges().
    void initTestCase() { setApplicationNames(); }
    // Runs before each test and each data row, so no range list is carried over from the one
    // before.
    void init() { storeRanges({}); }

    // Each row gives a text, a cursor position and the expected verdict. An octet out of range is
    // only Intermediate while the cursor is still in it, since the user may yet correct it, and
    // Invalid once the cursor has passed it. With three digits an octet the ends of the octets are
    // at positions 3, 7, 11 and 15.
    void validator_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("state");

        const int invalid = QValidator::Invalid;
        const int intermediate = QValidator::Intermediate;
        const int acceptable = QValidator::Acceptable;
        QTest::newRow("address") << "192.168.001.001" << 15 << acceptable;
        QTest::newRow("lowest first octet") << "001.000.000.000" << 15 << acceptable;
        QTest::newRow("highest octets") << "254.255.255.255" << 15 << acceptable;
        // A masked edit holds short octets like this, padded with blanks. The blanks must not make
        // the address invalid.
        QTest::newRow("mask blanks") << "10 .0  .0  .5  " << 15 << acceptable;
        // Position 2 is before the third digit and so still inside the first octet. Position 3, in
        // the next row, is behind it, and the same text becomes Invalid.
        QTest::newRow("first 255 while in it") << "255.000.000.001" << 2 << intermediate;
        QTest::newRow("first 255 after it") << "255.000.000.001" << 3 << invalid;
        QTest::newRow("first 0 while in it") << "000.000.000.001" << 0 << intermediate;
        QTest::newRow("first 0 after it") << "000.000.000.001" << 4 << invalid;
        // A blank octet counts as 0. That is allowed in the later octets but not in the first, and
        // the cursor at 15 is past it.
        QTest::newRow("first blank reads 0") << "   .1  .1  .1  " << 15 << invalid;
        QTest::newRow("first not a number") << "abc.001.001.001" << 1 << intermediate;
        QTest::newRow("second 256 in it") << "010.256.000.001" << 6 << intermediate;
        QTest::newRow("second 256 after it") << "010.256.000.001" << 7 << invalid;
        QTest::newRow("third 999 in it") << "010.000.999.001" << 10 << intermediate;
        QTest::newRow("third 999 after it") << "010.000.999.001" << 11 << invalid;
        QTest::newRow("fourth 300 in it") << "010.000.000.300" << 14 << intermediate;
        QTest::newRow("fourth 300 at the end") << "010.000.000.300" << 15 << invalid;
        // A wrong number of parts is Invalid even with the cursor at 0, where a bad octet would
        // still be tolerated.
        QTest::newRow("three parts") << "10.0.0" << 0 << invalid;
        QTest::newRow("five parts") << "10.0.0.1.1" << 0 << invalid;
        QTest::newRow("empty") << "" << 0 << invalid;
    }

    void validator()
    {
        QFETCH(QString, input);
        QFETCH(int, pos);
        RangeValidator validator;
        // validate() takes both arguments by reference, so it needs the fetched local variables.
        // The state is cast because the column holds plain int.
        QTEST(int(validator.validate(input, pos)), "state");
    }

    // In the line edit itself the validator keeps a first octet of 255 out.
    void typingIntoTheRangeEditor()
    {
        RangeDlg dialog;
        QLineEdit *from = edit(&dialog, "leFrom");
        type(from, QStringLiteral("255"));
        QVERIFY2(!from->text().startsWith(QLatin1String("255")), qPrintable(from->text()));

        type(from, QStringLiteral("192168000001"));
        QCOMPARE(from->text(), QStringLiteral("192.168.000.001"));
        QCOMPARE(dialog.from(), QHostAddress("192.168.0.1"));
    }

    // Typed as people type addresses: a "." or a third digit ends the octet, and the digits
    // of an octet stand right-aligned, zero-padded.
    void typingAddresses_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("shown");
        // The third digit of 127 already ends the octet, so the dot typed after it must not skip
        // another one. After 0 and 9 it is the dot that ends the octet.
        QTest::newRow("dotted") << "127.0.9.1"
                                << "127.000.009.001";
        QTest::newRow("short octets") << "10.0.0.5"
                                      << "010.000.000.005";
        QTest::newRow("three digits move on") << "192168000001"
                                              << "192.168.000.001";
        QTest::newRow("dot after three digits") << "192.168.1.20"
                                                << "192.168.001.020";
        QTest::newRow("highest") << "254.255.255.255"
                                 << "254.255.255.255";
        // The two octets not reached keep the zeros the editor starts with.
        QTest::newRow("partly typed") << "10.1"
                                      << "010.001.000.000";
        // The digit that would make the first octet 255 is refused.
        QTest::newRow("first octet above 254") << "255.1.1.1"
                                               << "025.001.001.001";
        // The last octet takes three digits, and 456 is no octet.
        QTest::newRow("no fourth digit") << "1.2.3.2345"
                                         << "001.002.003.234";
        // After 4 and 5 the octet holds 45. Neither 456 nor 457 fits, so 6 and 7 are both refused
        // and 45 is shown as 045.
        QTest::newRow("octet above 255") << "1.2.3.4567"
                                         << "001.002.003.045";
    }

    void typingAddresses()
    {
        QFETCH(QString, keys);
        RangeDlg dialog;
        dialog.show();
        QLineEdit *from = edit(&dialog, "leFrom");
        // Unlike type(), this clears nothing and does not move the cursor. The keys meet the
        // editor as it opens, with zeros in it and the cursor at the first position.
        QTest::keyClicks(from, keys);
        QTEST(from->displayText(), "shown");
        QFETCH(QString, shown);
        // The address handed out has to agree with the text on display, also when only part of it
        // was typed.
        QCOMPARE(dialog.from(), IpRange::parseAddress(shown));
        // The other edit is untouched.
        QCOMPARE(edit(&dialog, "leTo")->text(), QStringLiteral("000.000.000.000"));
    }

    // A complete address fills all four octets wherever the cursor is; anything else is
    // typed from the cursor on.
    void pastingAddresses_data()
    {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("shown");
        QTest::newRow("address") << "10.0.0.5" << 0 << "010.000.000.005";
        QTest::newRow("cursor inside") << "10.0.0.5" << 9 << "010.000.000.005";
        QTest::newRow("blanks around") << " 192.168.1.20\n" << 4 << "192.168.001.020";
        // Only two octets come from the clipboard; the other two keep the 99 they had.
        QTest::newRow("part of an address") << "10.7" << 0 << "010.007.099.099";
        // Letters and the dash are not accepted by the edit, so nothing changes.
        QTest::newRow("not an address") << "kvn-a" << 0 << "099.099.099.099";
        QTest::newRow("refused first octet") << "255.1.1.1" << 0 << "099.099.099.099";
    }

    void pastingAddresses()
    {
        QFETCH(QString, clipboard);
        QFETCH(int, cursor);
        RangeDlg dialog;
        // A start value of 99 in each octet makes untouched octets stand out; with zeros they
        // could not be told from pasted ones.
        dialog.setRange(QHostAddress("99.99.99.99"), QHostAddress("99.99.99.100"));
        dialog.show();
        QLineEdit *from = edit(&dialog, "leFrom");
        QGuiApplication::clipboard()->setText(clipboard);
        from->setFocus();
        from->setCursorPosition(cursor);
        QTest::keySequence(from, QKeySequence::Paste);
        QTEST(from->displayText(), "shown");
    }

    // The edit's own menu pastes the same way.
    void pastingFromTheContextMenu()
    {
        RangeDlg dialog;
        dialog.show();
        QLineEdit *from = edit(&dialog, "leFrom");
        QGuiApplication::clipboard()->setText(QStringLiteral("10.0.0.5"));
        bool chosen = false;
        // Queued before the event is sent, because the result is checked right after sendEvent()
        // returns. The timer can therefore fire only in the event loop that the open menu runs
        // inside that call.
        QTimer::singleShot(0, [&] { chosen = chooseFromPopup(QStringLiteral("&Paste")); });
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5),
                                from->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(from, &event);
        QVERIFY(chosen);
        QCOMPARE(from->displayText(), QStringLiteral("010.000.000.005"));
    }

    void rangeEditorFromTheKeyboard_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        QTest::newRow("Enter") << "10.0.0.9" << int(Qt::Key_Return) << int(QDialog::Accepted);
        // The keypad key has a code of its own, so it needs its own row beside Return.
        QTest::newRow("keypad Enter") << "10.0.0.9" << int(Qt::Key_Enter) << int(QDialog::Accepted);
        QTest::newRow("Escape") << "10.0.0.9" << int(Qt::Key_Escape) << int(QDialog::Rejected);
    }

    // Both addresses typed, Tab between them, then Enter or Escape.
    void rangeEditorFromTheKeyboard()
    {
        QFETCH(QString, to);
        QFETCH(int, key);
        RangeDlg dialog;
        int result = -1;
        // Armed before exec(), which returns only after the last key of this step has closed the
        // dialog. The focus is checked before typing because the keys go to whichever widget holds
        // it.
        ModalStep<RangeDlg> typing([&](RangeDlg *shown) {
            QCOMPARE(shown->focusWidget(), edit(shown, "leFrom"));
            QTest::keyClicks(shown->focusWidget(), QStringLiteral("10.0.0.1"));
            QTest::keyClick(shown->focusWidget(), Qt::Key_Tab);
            QCOMPARE(shown->focusWidget(), edit(shown, "leTo"));
            QTest::keyClicks(shown->focusWidget(), to);
            QTest::keyClick(shown->focusWidget(), Qt::Key(key));
        });
        result = dialog.exec();
        QTEST(result, "result");
        // Both addresses can still be read after the dialog has closed, even after Escape. A
        // caller must therefore go by the result of exec() and not by the addresses.
        QCOMPARE(dialog.from(), QHostAddress("10.0.0.1"));
        QCOMPARE(dialog.to(), QHostAddress(to));
    }

    void rangeEditorStartsEmpty()
    {
        RangeDlg dialog;
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Search via IP range"));
        for (const char *name : {"leFrom", "leTo"}) {
            // Qt leaves its default blank character out of inputMask().
            QCOMPARE(edit(&dialog, name)->inputMask(), QStringLiteral("000.000.000.000"));
            QCOMPARE(edit(&dialog, name)->text(), QStringLiteral("000.000.000.000"));
            QVERIFY(qobject_cast<const RangeValidator *>(edit(&dialog, name)->validator()));
        }
        // One validator object serves both edits.
        QCOMPARE(edit(&dialog, "leFrom")->validator(), edit(&dialog, "leTo")->validator());
        QCOMPARE(dialog.focusWidget(), edit(&dialog, "leFrom"));
        QCOMPARE(edit(&dialog, "leFrom")->cursorPosition(), 0);
        QCOMPARE(child<QLabel>(dialog, "label")->text(), QStringLiteral("to"));

        // setText() goes past the typing rules, so the digit is neither right-aligned nor padded
        // with zeros. The mask fills the free places with blanks, which shows that the blank
        // character is a space.
        edit(&dialog, "leTo")->setText(QStringLiteral("1"));
        QCOMPARE(edit(&dialog, "leTo")->displayText(), QStringLiteral("1  .   .   .   "));
    }

    void dialogIsBuiltIdle()
    {
        // One range is stored but not selected, so the disabled edit and remove buttons below
        // follow from the missing selection and not from an empty list.
        storeRanges({{"10.0.0.1", "10.0.0.20", true}});
        Finder finder;
        QCOMPARE(finder.windowTitle(), QStringLiteral("Find KVNs"));
        QCOMPARE(child<QLabel>(finder, "lbAction")->text(), QString());
        QCOMPARE(child<QLabel>(finder, "lbIP")->text(), QString());
        QCOMPARE(child<QPushButton>(finder, "buStart")->text(), QStringLiteral("Start"));
        QVERIFY(!child<QPushButton>(finder, "buEditRange")->isEnabled());
        QVERIFY(!child<QPushButton>(finder, "buRemoveRange")->isEnabled());
        QVERIFY(!child<QPushButton>(finder, "buAdd")->isEnabled());
        QVERIFY(!child<QPushButton>(finder, "buAddAll")->isEnabled());
        auto *ranges = child<QTreeWidget>(finder, "twRanges");
        QCOMPARE(ranges->columnCount(), 3);
        QVERIFY(ranges->isHeaderHidden());
        QVERIFY(!ranges->rootIsDecorated());
        QCOMPARE(ranges->selectionMode(), QAbstractItemView::ExtendedSelection);
        auto *results = child<QTreeWidget>(finder, "twKVN");
        const QTreeWidgetItem *header = results->headerItem();
        // The extra parentheses keep the commas inside the braces from being taken as separators
        // of macro arguments.
        QCOMPARE((QStringList{header->text(0), header->text(1), header->text(2), header->text(3)}),
                 (QStringList{"IP Address", "Host Name", "Default Name", "SW Version"}));
        QCOMPARE(child<QPushButton>(finder, "buAddAll")->text(), QStringLiteral("Add all"));
    }

    // A valid row gives the expected list row and leaves warning and reason null; an invalid one
    // gives both texts and a null list row. addRange() tells the two kinds apart by whether the
    // warning is empty.
    void addRange_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("reason");

        // Twelve digits without dots fill the mask. The list shows the address without the padding
        // zeros.
        QTest::newRow("range") << "010000000001"
                               << "010000000020"
                               << "10.0.0.1 - 10.0.0.20 on" << QString() << QString();
        // The last octet falls from 250 to 5, yet the range is valid because the addresses are
        // compared as a whole.
        QTest::newRow("across blocks")
            << "192168000250"
            << "192168001005"
            << "192.168.0.250 - 192.168.1.5 on" << QString() << QString();
        QTest::newRow("equal ends") << "192168001010"
                                    << "192168001010" << QString()
                                    << "The range 192.168.001.010 - 192.168.001.010 is not valid."
                                    << "The first address is the same as the last.";
        QTest::newRow("reversed") << "010000000009"
                                  << "010000000001" << QString()
                                  << "The range 010.000.000.009 - 010.000.000.001 is not valid."
                                  << "The first address is higher than the last.";
        // type() has emptied the edit, so three octets stay blank. The text leaves blanks out but
        // keeps the dots, which gives "010...".
        QTest::newRow("incomplete")
            << "010"
            << "010000000001" << QString() << "The range 010... - 010.000.000.001 is not valid."
            << "\"010...\" is not an address.";
        // The dot ends the first octet, and both octets typed are padded: "10.0" becomes
        // "010.000..".
        QTest::newRow("last incomplete")
            << "010000000001"
            << "10.0" << QString() << "The range 010.000.000.001 - 010.000.. is not valid."
            << "\"010.000..\" is not an address.";
    }

    // A range that is not valid is refused with its reason, and the editor stays open
    // with the input as it was typed.
    void addRange()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, row);
        QFETCH(QString, warning);
        QFETCH(QString, reason);

        Finder finder;
        QString title;
        QString text;
        QString informative;
        bool openAfterWarning = false;
        QStringList keptInput;
        // The warning comes from inside the editor. Armed for every row, so that a warning
        // where none belongs is answered and shows in the comparison of its text below
        // instead of blocking the test.
        ModalStep<QMessageBox> warningBox([&](QMessageBox *box) {
            title = box->windowTitle();
            text = box->text();
            informative = box->informativeText();
            box->button(QMessageBox::Ok)->click();
        });
        // A valid row expects no box, so the step may go unused there.
        if (warning.isEmpty())
            warningBox.setOptional();
        // This step and the one for the warning are both armed before the button is clicked. The
        // click opens the editor and blocks until it closes, and the OK in here in turn blocks
        // while the warning is open.
        ModalStep<RangeDlg> editor([&](RangeDlg *dialog) {
            type(edit(dialog, "leFrom"), from);
            type(edit(dialog, "leTo"), to);
            // Taken before OK is clicked, so that the texts after the warning can be compared with
            // what was typed.
            const QStringList typed{edit(dialog, "leFrom")->text(), edit(dialog, "leTo")->text()};
            child<QDialogButtonBox>(*dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
            // OK closes the editor when the range is accepted. If it is still visible the range
            // was refused, and reject() is needed to let the click on "buAddRange" return.
            if (dialog->isVisible()) {
                openAfterWarning = true;
                keptInput =
                    QStringList{edit(dialog, "leFrom")->text(), edit(dialog, "leTo")->text()};
                QCOMPARE(keptInput, typed);
                dialog->reject();
            }
        });
        child<QPushButton>(finder, "buAddRange")->click();

        QCOMPARE(rangeRows(finder), row.isEmpty() ? QStringList() : QStringList{row});
        // A null QString compares equal to an empty one, so this also proves that a valid range
        // raised no warning.
        QCOMPARE(text, warning);
        QCOMPARE(informative, reason);
        QCOMPARE(openAfterWarning, !warning.isEmpty());
        if (!warning.isEmpty())
            QCOMPARE(title, QStringLiteral("Search via IP range"));
    }

    void cancelledRangeEditorAddsNothing()
    {
        Finder finder;
        // The range typed is a valid one, so Cancel alone keeps it out of the list.
        ModalStep<RangeDlg> editor([](RangeDlg *dialog) {
            type(edit(dialog, "leFrom"), "010000000001");
            type(edit(dialog, "leTo"), "010000000020");
            child<QDialogButtonBox>(*dialog, "buttonBox")
                ->button(QDialogButtonBox::Cancel)
                ->click();
        });
        child<QPushButton>(finder, "buAddRange")->click();
        QCOMPARE(rangeRows(finder), QStringList());
    }

    void editShowsZeroPaddedAddressesAndKeepsTheCheckBox()
    {
        // The second range is unticked and is the one edited. Its " off" at the end shows that the
        // edit did not set the check box again.
        storeRanges({{"10.0.0.1", "10.0.0.2", true}, {"10.0.0.5", "10.0.0.9", false}});
        Finder finder;
        auto *ranges = child<QTreeWidget>(finder, "twRanges");
        ranges->topLevelItem(1)->setSelected(true);
        QVERIFY(child<QPushButton>(finder, "buEditRange")->isEnabled());

        QString shownFrom;
        QString shownTo;
        ModalStep<RangeDlg> editor([&](RangeDlg *dialog) {
            shownFrom = edit(dialog, "leFrom")->text();
            shownTo = edit(dialog, "leTo")->text();
            // Only the last address changes. The first goes through the editor in its padded form
            // and must come back to the list as 10.0.0.5.
            type(edit(dialog, "leTo"), "010000000050");
            child<QDialogButtonBox>(*dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        child<QPushButton>(finder, "buEditRange")->click();

        QCOMPARE(shownFrom, QStringLiteral("010.000.000.005"));
        QCOMPARE(shownTo, QStringLiteral("010.000.000.009"));
        QCOMPARE(rangeRows(finder),
                 (QStringList{"10.0.0.1 - 10.0.0.2 on", "10.0.0.5 - 10.0.0.50 off"}));
    }

    void editToAnInvalidRangeWarnsAndKeepsTheRow()
    {
        storeRanges({{"10.0.0.5", "10.0.0.9", true}});
        Finder finder;
        child<QTreeWidget>(finder, "twRanges")->topLevelItem(0)->setSelected(true);
        QString text;
        QString informative;
        bool stillOpen = false;
        ModalStep<QMessageBox> warningBox([&](QMessageBox *box) {
            text = box->text();
            informative = box->informativeText();
            box->button(QMessageBox::Ok)->click();
        });
        ModalStep<RangeDlg> editor([&](RangeDlg *dialog) {
            // The last address is made equal to the first, which turns a stored valid range into
            // an invalid one.
            type(edit(dialog, "leTo"), "010000000005");
            child<QDialogButtonBox>(*dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
            stillOpen = dialog->isVisible();
            // Closes the editor without taking the input over, so the row must still end at
            // 10.0.0.9.
            dialog->reject();
        });
        child<QPushButton>(finder, "buEditRange")->click();
        QCOMPARE(text, QStringLiteral("The range 10.0.0.5 - 10.0.0.5 is not valid."));
        QCOMPARE(informative, QStringLiteral("The first address is the same as the last."));
        QVERIFY(stillOpen);
        QCOMPARE(rangeRows(finder), QStringList{"10.0.0.5 - 10.0.0.9 on"});
    }

    void rangeButtonsFollowTheSelection()
    {
        storeRanges({{"10.0.0.1", "10.0.0.2", true},
                     {"10.0.1.1", "10.0.1.2", true},
                     {"10.0.2.1", "10.0.2.2", false}});
        Finder finder;
        auto *ranges = child<QTreeWidget>(finder, "twRanges");
        auto *editButton = child<QPushButton>(finder, "buEditRange");
        auto *removeButton = child<QPushButton>(finder, "buRemoveRange");

        ranges->topLevelItem(0)->setSelected(true);
        QVERIFY(editButton->isEnabled());
        QVERIFY(removeButton->isEnabled());
        // setSelected() adds to the selection, so two rows are chosen now. Editing needs exactly
        // one row, removing takes one or more.
        ranges->topLevelItem(2)->setSelected(true);
        QVERIFY(!editButton->isEnabled());
        QVERIFY(removeButton->isEnabled());

        // Removed at once, without a question.
        removeButton->click();
        // Both chosen rows are gone and the middle one stays. No selection is left, so both
        // buttons are disabled again.
        QCOMPARE(rangeRows(finder), QStringList{"10.0.1.1 - 10.0.1.2 on"});
        QVERIFY(!editButton->isEnabled());
        QVERIFY(!removeButton->isEnabled());
    }

    void rangesComeBackInOrderWithTheirCheckBoxes()
    {
        // The second entry does not parse. It is still shown, and written back unchanged, so a
        // user does not lose it by opening the dialog.
        storeRanges({{"10.0.0.1", "10.0.0.2", true},
                     {"not an address", "10.0.1.2", false},
                     {"10.0.2.1", "10.0.2.2", true},
                     {"10.0.3.1", "10.0.3.2", false}});
        const QStringList shown = {"10.0.0.1 - 10.0.0.2 on", "not an address - 10.0.1.2 off",
                                   "10.0.2.1 - 10.0.2.2 on", "10.0.3.1 - 10.0.3.2 off"};
        {
            // The inner block limits the life of this dialog: it writes its list when it is
            // destroyed, before storedRanges() is read below.
            Finder finder;
            QCOMPARE(rangeRows(finder), shown);
            auto *ranges = child<QTreeWidget>(finder, "twRanges");
            ranges->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
            ranges->topLevelItem(3)->setCheckState(0, Qt::Checked);
            ranges->topLevelItem(2)->setSelected(true);
            child<QPushButton>(finder, "buRemoveRange")->click();
            // Nothing is written while the dialog is open.
            QCOMPARE(storedRanges().size(), 4);
        }
        const QStringList stored = {"10.0.0.1 10.0.0.2 off", "not an address 10.0.1.2 off",
                                    "10.0.3.1 10.0.3.2 on"};
        QCOMPARE(storedRanges(), stored);
        Finder reopened;
        QCOMPARE(rangeRows(reopened),
                 (QStringList{"10.0.0.1 - 10.0.0.2 off", "not an address - 10.0.1.2 off",
                              "10.0.3.1 - 10.0.3.2 on"}));
        // The shorter list left no entry behind.
        QSettings settings;
        // QSettings numbers array entries from 1. Four were stored at first and three remain, so a
        // leftover would be entry 4.
        QVERIFY(!settings.contains(QStringLiteral("Finder/ranges/4/from")));
    }

    void foundDevicesAreListedOnceInTheOrderFound()
    {
        Finder finder;
        auto *addAll = child<QPushButton>(finder, "buAddAll");
        // Results are handed in directly, so no search has to run.
        finder.found(device("127.0.0.9", "kvn-c"));
        QVERIFY(addAll->isEnabled());
        finder.found(device("127.0.0.2", "kvn-a", "11.2.0"));
        finder.found(device("127.0.0.9", "kvn-c-again"));
        finder.found(device("127.0.0.5", "kvn-b"));
        finder.found(device("127.0.0.2", "kvn-a"));
        QCOMPARE(resultRows(finder),
                 (QStringList{"127.0.0.9|kvn-c|KVNKVN-C|16.4.2", "127.0.0.2|kvn-a|KVNKVN-A|11.2.0",
                              "127.0.0.5|kvn-b|KVNKVN-B|16.4.2"}));
    }

    void addHandsOverTheSelectedRowsInOneSignal()
    {
        Finder finder;
        for (int i = 2; i <= 5; ++i)
            finder.found(device("127.0.0." + QString::number(i), "kvn"));
        QList<QStringList> emitted;
        // The signal passes its list by non-const reference, so the slot has to take it that way.
        // Appending it keeps a copy for the checks.
        connect(&finder, &Finder::selected, this, [&](QStringList &l) { emitted << l; });

        auto *results = child<QTreeWidget>(finder, "twKVN");
        auto *add = child<QPushButton>(finder, "buAdd");
        QVERIFY(!add->isEnabled());
        // Row r holds 127.0.0.(r + 2), so choosing 3, 0, 2 gives .5, .2, .4. "Add" hands the
        // addresses over in the order they were chosen, "Add all" in the order of the list.
        for (int row : {3, 0, 2}) {
            // Select adds to what is already chosen, and Rows extends it over the columns, as a
            // click by the user would.
            const QModelIndex index = results->model()->index(row, 0);
            results->selectionModel()->select(index, QItemSelectionModel::Select |
                                                         QItemSelectionModel::Rows);
        }
        QVERIFY(add->isEnabled());
        add->click();
        QCOMPARE(emitted.size(), 1);
        QCOMPARE(emitted.first(), (QStringList{"127.0.0.5", "127.0.0.2", "127.0.0.4"}));

        child<QPushButton>(finder, "buAddAll")->click();
        QCOMPARE(emitted.size(), 2);
        QCOMPARE(emitted.last(), (QStringList{"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}));
        // Neither closes the dialog nor takes rows away.
        QCOMPARE(resultRows(finder).size(), 4);

        results->clearSelection();
        QVERIFY(!add->isEnabled());
        // click() on a disabled button does nothing, so the count stays at 2.
        add->click();
        QCOMPARE(emitted.size(), 2);
    }

    void addAllWithoutResultsEmitsNothing()
    {
        Finder finder;
        int emitted = 0;
        connect(&finder, &Finder::selected, this, [&](QStringList &) { ++emitted; });
        auto *addAll = child<QPushButton>(finder, "buAddAll");
        QVERIFY(!addAll->isEnabled());
        addAll->click();
        QCOMPARE(emitted, 0);
    }

    // No ticked range (an unticked one and a ticked one that does not parse): straight to
    // the wait for late replies, then back to idle; the button then starts again.
    void searchWithoutRangesRunsThrough()
    {
        storeRanges({{"10.0.0.1", "10.0.0.9", false}, {"x", "y", true}});
        Finder finder;
        auto *start = child<QPushButton>(finder, "buStart");
        auto *action = child<QLabel>(finder, "lbAction");
        // The second round shows that a finished search leaves the dialog ready to start again.
        for (int round = 0; round < 2; ++round) {
            start->click();
            QCOMPARE(start->text(), QStringLiteral("Cancel"));
            QCOMPARE(action->text(), QStringLiteral("Waiting for late responses ..."));
            // The wait for late replies takes 4 s, so the limit of 8 s leaves room for a slow
            // machine.
            QTRY_COMPARE_WITH_TIMEOUT(action->text(), QStringLiteral("Search complete."), 8000);
            QCOMPARE(start->text(), QStringLiteral("Start"));
            QCOMPARE(child<QLabel>(finder, "lbIP")->text(), QString());
        }
    }

    // "Start" with no range ticked says so instead of searching nothing.
    void startWithoutATickedRangeSaysSo()
    {
        storeRanges({{"10.0.0.1", "10.0.0.9", false}});
        Finder finder;
        auto *start = child<QPushButton>(finder, "buStart");
        start->click();
        QCOMPARE(start->text(), QStringLiteral("Start"));
        QCOMPARE(child<QLabel>(finder, "lbAction")->text(),
                 QStringLiteral("No range is ticked: tick the ranges to search."));
        // The dialog itself is never shown, so isVisible() would be false in any case. isHidden()
        // tells whether the bar was hidden on its own account.
        QVERIFY(child<QProgressBar>(finder, "pbProgress")->isHidden());
    }

    // The time a search takes at one address per tick, one more tick per range, and the
    // wait for late replies, shown before the first tick.
    void timeLeftAtTheStart_data()
    {
        QTest::addColumn<QList<Range>>("ranges");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("text");
        // 11 ticks and 4 s
        QTest::newRow("ten") << QList<Range>{{"127.0.250.1", "127.0.250.10", true}} << 10
                             << "0 of 10 addresses asked, about 0:05 left";
        // 10 + 254 addresses, 266 ticks
        QTest::newRow("two ranges") << QList<Range>{{"127.0.250.1", "127.0.250.10", true},
                                                    {"127.0.249.9", "127.0.249.9", true},
                                                    {"127.0.251.0", "127.0.251.255", true},
                                                    {"127.0.252.1", "127.0.252.9", false}}
                                    << 264 << "0 of 264 addresses asked, about 0:31 left";
        // Each of the four blocks counts 254 addresses, without .0 and .255, which makes 1016.
        // With the range's extra tick that is 1017 ticks of 100 ms, 101.7 s, and the 4 s wait
        // brings it to 105.7 s, rounded to 1:46.
        QTest::newRow("four blocks") << QList<Range>{{"127.0.250.0", "127.0.253.255", true}} << 1016
                                     << "0 of 1016 addresses asked, about 1:46 left";
        // 201 blocks of 254 addresses make 51054. 51055 ticks take 5105.5 s, and with the wait it
        // is 5109.5 s, which rounds up to 1:25:10. Hours appear only when there are some.
        QTest::newRow("hours") << QList<Range>{{"127.0.0.0", "127.0.200.255", true}} << 51054
                               << "0 of 51054 addresses asked, about 1:25:10 left";
        // No range gives no tick, so the wait of 4 s is all that is left.
        QTest::newRow("nothing valid")
            << QList<Range>{{"x", "y", true}} << 0 << "0 of 0 addresses asked, about 0:04 left";
    }

    void timeLeftAtTheStart()
    {
        QFETCH(QList<Range>, ranges);
        QFETCH(int, total);
        storeRanges(ranges);
        Finder finder;
        // The checks follow without returning to the event loop, so no tick can have come in
        // between.
        child<QPushButton>(finder, "buStart")->click();
        auto *progress = child<QProgressBar>(finder, "pbProgress");
        QVERIFY(!progress->isHidden());
        QCOMPARE(progress->value(), 0);
        // A progress bar whose minimum and maximum are both 0 shows a busy animation, so the
        // maximum is at least 1 even when there is no address.
        QCOMPARE(progress->maximum(), qMax(total, 1));
        QTEST(progress->text(), "text");
        child<QPushButton>(finder, "buStart")->click(); // "Cancel"
        // A cancel drops the time left but keeps the count.
        QCOMPARE(progress->text(), QStringLiteral("0 of %1 addresses asked").arg(total));
    }

    // After n addresses the bar stands at n, in step with the address shown.
    void progressFollowsTheAddressesAsked()
    {
        storeRanges({{"127.0.250.1", "127.0.250.10", true}});
        Finder finder;
        auto *progress = child<QProgressBar>(finder, "pbProgress");
        auto *ip = child<QLabel>(finder, "lbIP");
        child<QPushButton>(finder, "buStart")->click();
        // Waits for 4 or more rather than exactly 4, since polling could step over a single value.
        QTRY_VERIFY_WITH_TIMEOUT(progress->value() >= 4, 10000);
        // Read once. The event loop does not run again before the next two comparisons, so label
        // and text belong to the same tick.
        const int asked = progress->value();
        QCOMPARE(ip->text(), QStringLiteral("127.0.250.%1").arg(asked));
        // 10 - asked addresses and the range's last tick to go, then the 4 s wait.
        const int msLeft = (10 - asked + 1) * 100 + 4000;
        // With 4 addresses asked, 7 ticks and the wait leave 4700 ms. Adding 500 before the
        // division rounds to the nearest second, which gives 5 and, padded to two digits, "0:05".
        QCOMPARE(progress->text(), QStringLiteral("%1 of 10 addresses asked, about 0:%2 left")
                                       .arg(asked)
                                       .arg((msLeft + 500) / 1000, 2, 10, QLatin1Char('0')));

        QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(finder, "lbAction")->text(),
                                  QStringLiteral("Waiting for late responses ..."), 10000);
        QCOMPARE(progress->value(), 10);
        // How much of the 4 s is left depends on when the polling notices the change, so the last
        // digit is not compared.
        QVERIFY2(progress->text().startsWith("10 of 10 addresses asked, about 0:0"),
                 qPrintable(progress->text()));
        QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(finder, "lbAction")->text(),
                                  QStringLiteral("Search complete."), 10000);
        QCOMPARE(progress->value(), 10);
        QCOMPARE(progress->text(), QStringLiteral("10 of 10 addresses asked"));
    }

    // Appliances that the device list holds already are marked, and so are those handed
    // over since; "Add all" has something to do only while one found is not listed.
    void devicesAlreadyListedAreMarked()
    {
        Finder finder;
        auto *addAll = child<QPushButton>(finder, "buAddAll");
        finder.found(device("127.0.0.4", "kvn-d"));
        QVERIFY(addAll->isEnabled());
        // An entry that is not an address must do no harm to those around it.
        finder.setListedAddresses({"127.0.0.2", "not an address", "127.0.0.4"});
        QVERIFY(!addAll->isEnabled());
        finder.found(device("127.0.0.2", "kvn-a"));
        QVERIFY(!addAll->isEnabled());
        finder.found(device("127.0.0.3", "kvn-b"));
        QVERIFY(addAll->isEnabled());
        auto *results = child<QTreeWidget>(finder, "twKVN");
        auto note = [results](int row) { return results->topLevelItem(row)->toolTip(2); };
        QCOMPARE(note(0), QStringLiteral("127.0.0.4 is already in the list"));
        QCOMPARE(note(1), QStringLiteral("127.0.0.2 is already in the list"));
        QCOMPARE(note(2), QString());
        QVERIFY(results->topLevelItem(1)->foreground(0) != results->topLevelItem(2)->foreground(0));
        // The texts stay as found.
        QCOMPARE(resultRows(finder).at(1), QStringLiteral("127.0.0.2|kvn-a|KVNKVN-A|16.4.2"));

        results->topLevelItem(2)->setSelected(true);
        child<QPushButton>(finder, "buAdd")->click();
        // Nothing is connected to the signal here, so the dialog marks the row itself and does not
        // wait for the list to confirm it.
        QCOMPARE(note(2), QStringLiteral("127.0.0.3 is already in the list"));
        QVERIFY(!addAll->isEnabled());
    }

    // Enter starts the search (and cancels it while it runs), or adds the chosen results
    // when they have the focus; Escape closes the dialog.
    void discoveryFromTheKeyboard()
    {
        // 200 addresses at 100 ms each take about 20 s, so the search is certainly still running
        // when Return is pressed the second time.
        storeRanges({{"127.0.250.1", "127.0.250.200", true}});
        Finder finder;
        finder.found(device("127.0.0.2", "kvn-a"));
        finder.found(device("127.0.0.3", "kvn-b"));
        QList<QStringList> emitted;
        connect(&finder, &Finder::selected, this, [&](QStringList &l) { emitted << l; });
        bool searching = false;
        bool cancelled = false;
        // Runs inside exec(). The outcomes are kept in variables and checked afterwards, and the
        // Escape at the end is what lets exec() return.
        ModalStep<Finder> keyboard([&](Finder *shown) {
            auto *ranges = child<QTreeWidget>(*shown, "twRanges");
            ranges->setFocus();
            QTest::keyClick(ranges, Qt::Key_Return);
            searching = searchRuns(*shown);
            QTest::keyClick(ranges, Qt::Key_Return);
            cancelled = !searchRuns(*shown);

            auto *results = child<QTreeWidget>(*shown, "twKVN");
            results->setFocus();
            results->topLevelItem(1)->setSelected(true);
            QTest::keyClick(results, Qt::Key_Return);
            // With the focus on the results Return adds the chosen row; it must not start a search
            // as well.
            QVERIFY(!searchRuns(*shown));
            QTest::keyClick(results, Qt::Key_Escape);
        });
        QCOMPARE(finder.exec(), int(QDialog::Rejected));
        QVERIFY(searching);
        QVERIFY(cancelled);
        QCOMPARE(emitted, QList<QStringList>{QStringList{"127.0.0.3"}});
    }

    // A cancel in the wait for late replies ends it for good: the time-out that was
    // armed does not turn up later as "Search complete.".
    void cancelDuringTheWaitReturnsToIdle()
    {
        // A ticked range that does not parse: the search goes straight to the wait.
        storeRanges({{"x", "y", true}});
        Finder finder;
        auto *start = child<QPushButton>(finder, "buStart");
        auto *action = child<QLabel>(finder, "lbAction");
        start->click();
        QCOMPARE(action->text(), QStringLiteral("Waiting for late responses ..."));
        start->click();
        QCOMPARE(start->text(), QStringLiteral("Start"));
        QCOMPARE(child<QLabel>(finder, "lbIP")->text(), QStringLiteral("Canceled"));
        // The cancel is reported in the address label. The action label keeps its text, so a late
        // "Search complete." would show up here.
        QCOMPARE(action->text(), QStringLiteral("Waiting for late responses ..."));
        // Nothing is left to fire: the engine's time-out and the dialog's clock stopped.
        const auto *engine = finder.findChild<Server *>();
        QVERIFY(engine);
        // The engine is searched at any depth, the dialog only among its direct children. That way
        // the engine's timers are not counted twice and those inside the child widgets are left
        // out.
        const QList<QTimer *> timers = engine->findChildren<QTimer *>() +
                                       finder.findChildren<QTimer *>(Qt::FindDirectChildrenOnly);
        // The fixed number guards the loop below: with no timer found it would pass without
        // checking anything.
        QCOMPARE(timers.size(), 3);
        for (const QTimer *timer : timers)
            QVERIFY(!timer->isActive());
        // Delivers what is already queued, so that an event pending from before the cancel would
        // change the texts now.
        QCoreApplication::processEvents();
        QCOMPARE(action->text(), QStringLiteral("Waiting for late responses ..."));
        QCOMPARE(start->text(), QStringLiteral("Start"));
    }
};

// The dialogs are real widgets and need the QApplication that this main creates.
QTEST_MAIN(TestFinder)
#include "tst_finder.moc"
