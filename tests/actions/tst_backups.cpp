// The backup images of a device against the simulated fleet: the list and its parsing, the
// refresh, a new backup process with its banner, deleting images, downloading one with its
// progress, every failure on the way, names a device should not send, and the main
// window's "Manage backup images".
#include "actions/backupaction.h"
#include "actions/backupdialog.h"
#include "actions/backuplist.h"
#include "actions/backupsession.h"
#include "actions/backupstore.h"
#include "app/orragui.h"
#include "app/progressdialogindicator.h"
#include "app/startup.h"
#include "base/appsettings.h"
#include "base/progressindicator.h"
#include "base/uihooks.h"
#include "device/downloadfile.h"
#include "device/kvnrequest.h"
#include "fleethosts.h"
#include "modalstep.h"
#include "namedchild.h"
#include "queues/database.h"
#include "simfleet.h"
#include "uianswers.h"
#include "views/kvntree.h"
#include "views/kvntreeitem.h"

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

QStringList g_passwords; // what the password prompt answers, in turn; none left: cancel
// Counts the prompts that were cancelled as well as the answered ones; init() sets it back to
// zero.
int g_prompts = 0;

// What the last progress window was asked to show.
struct ProgressNotes
{
    QString label, cancelText, title;
    QWidget *parent = nullptr;
    // Stays at -1 until setRange() is called, so a window that was never given a range can be told
    // from one with a range of zero.
    int maximum = -1;
    QList<int> values;
    bool shown = false;
};
// Global, because the dialog works with the indicator and a test reads the notes afterwards, when
// the download is over.
ProgressNotes g_progress;

// A progress window that only takes notes.
class NotingProgress : public ProgressIndicator
{
public:
    NotingProgress(const QString &label, const QString &cancelText, QWidget *parent)
    {
        // Overwrites the whole record, so a second download starts with no title, no values and
        // shown false. The values follow the order in which ProgressNotes declares its fields; a
        // field added there has to be added here in the same place.
        g_progress = {label, cancelText, QString(), parent, -1, {}, false};
    }
    void setWindowTitle(const QString &text) override { g_progress.title = text; }
    void setRange(int, int maximum) override { g_progress.maximum = maximum; }
    void setValue(int value) override { g_progress.values << value; }
    void show() override { g_progress.shown = true; }
    // Nothing to do, since no test cancels through this indicator; stoppingADownload() installs
    // the real progress window for that.
    void cancel() override {}
};

ProgressIndicator *notingProgress(const QString &label, const QString &cancelText, QWidget *parent)
{
    return new NotingProgress(label, cancelText, parent);
}

// The devices of the fleet below; Nobody is an address where nothing listens.
enum Device { Plain, Session };
const QString nobody = SimFleet::block() + ".60";

// Entries as the device lists them, with hour and minute. The dialog names the second one
// backup-2015-04-08-1.bin: the "16-52" goes and ".bin" is added, so tests select by that name and
// compare the entry separately.
const QStringList plainBackups{"backup-2015-04-07-10-00-1", "backup-2015-04-08-16-52-1"};
const qint64 imageSize = 65536;
// A downloaded file is this much longer than the backupSize given to the fleet: 128 + 65536 =
// 65664 bytes.
constexpr qint64 imageHeaderSize = 128;

// The dialog shows dates in the short format of the system's locale, so the expected text is built
// the same way and the tests do not depend on the machine's language.
QString shortDate(int year, int month, int day)
{
    return QLocale::system().toString(QDate(year, month, day), QLocale::ShortFormat);
}

// Lower-case hex, the form in which the fleet's request log gives the hash of a request body.
// Hashing the expected form and comparing the two proves the body byte for byte.
QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Hidden files are included so that a forgotten temporary file shows up in the comparison. Folders
// are left out, and the sorting by name lets a test compare the result with a fixed list.
QStringList fileNames(const QString &directory)
{
    return QDir(directory).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A file that is missing or cannot be opened gives an empty array, the same as an empty file;
// tests that need to know which it was look at fileNames() too.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces what the file held before, and is true only if all the bytes were accepted. The file is
// closed when the local QFile goes.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Searches the whole tree below the parent, not just its direct children. A widget with the right
// name but another type counts as missing; the warning then puts the name into the test log before
// null is returned.
template <typename T> T *child(QWidget *parent, const char *name)
{
    T *widget = parent->findChild<T *>(QLatin1String(name));
    if (!widget)
        qWarning("no %s", name);
    return widget;
}

} // namespace

// Each test opens a dialog on a simulated device, works it through its real buttons, waits for a
// signal of the dialog's session, and then compares four things: the rows shown, the messages
// noted by UiAnswers, the requests the fleet logged, and the files on disk. The fleet and the
// scratch directory are shared by all the tests, so init() puts devices, answers and counters back
// before each test and each data row; a test that changes other shared state needs a line there.
class TestBackups : public QObject
{
    Q_OBJECT
private:
    // Started once in initTestCase(). What a test does to a device stays until init() undoes it.
    SimFleet m_fleet;
    // Lasts for the whole run, which is why tests that count files take a folder of their own from
    // freshDirectory().
    QTemporaryDir m_scratch;

    // The dialog for a device as the main window opens it, shown, its first list in.
    std::unique_ptr<BackupDialog> openDialog(const QString &address, const QString &directory,
                                             const QString &version = QString())
    {
        auto dialog = std::make_unique<BackupDialog>(nullptr, directory);
        // A null version means "ask the fleet". An address outside the fleet, such as nobody, has
        // no device to ask, so listFailure() passes its version itself.
        const QString swversion =
            version.isNull() ? m_fleet.device(address).value("swversion").toString() : version;
        dialog->setDevice(address, swversion);
        // Connected before show(), so that the first list cannot arrive unnoticed. The signal
        // comes for a list that failed as well, which lets listFailure() open its dialog through
        // this method too.
        QSignalSpy listed(dialog->session(), &BackupSession::listDone);
        dialog->show();
        // On failure QVERIFY leaves its function with a plain return, which a function returning a
        // pointer does not allow. The lambda takes that return: the test is marked as failed and
        // the dialog is still handed back.
        [&] { QVERIFY(listed.wait(10000)); }();
        return dialog;
    }

    // The rows as "name|date|entry", in row order.
    static QStringList rows(BackupDialog &dialog)
    {
        // The third column is hidden in the dialog, but its text can be read all the same; it
        // holds the device's own entry, from which the name in the first column was made.
        QStringList result;
        auto *tree = child<QTreeWidget>(&dialog, "twBackups");
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = tree->topLevelItem(i);
            result << item->text(0) + '|' + item->text(1) + '|' + item->text(2);
        }
        return result;
    }

    // Replaces the selection instead of adding to it. Names are matched exactly against the first
    // column, and a name without a row is passed over, so a test that depends on an odd name
    // checks the number of selected items afterwards.
    static void select(BackupDialog &dialog, const QStringList &names)
    {
        auto *tree = child<QTreeWidget>(&dialog, "twBackups");
        tree->clearSelection();
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            if (names.contains(tree->topLevelItem(i)->text(0)))
                tree->topLevelItem(i)->setSelected(true);
        }
    }

    // A real mouse click rather than a call of the slot, so a disabled button does nothing, just
    // as for the user.
    static void click(BackupDialog &dialog, const char *button)
    {
        QTest::mouseClick(child<QPushButton>(&dialog, button), Qt::LeftButton);
    }

    // Waits until the dialog's exchange has ended.
    static bool idle(BackupDialog &dialog)
    {
        // Keeps the event loop running while it waits, without which no reply could arrive; false
        // when the exchange is still going after 15 seconds.
        return QTest::qWaitFor([&] { return !dialog.session()->isBusy(); }, 15000);
    }

    // The device's requests as "METHOD uri", in the order they came, counted from the
    // clearRequests() at the end of init(). The list fetched by openDialog() is therefore the
    // first one, and a later refresh makes the count of "GET /binary/backups" two.
    QStringList askedFor(int device)
    {
        QStringList result;
        for (const QJsonValue &request : m_fleet.requests(host(device)))
            result << request.toObject().value("method").toString() + ' ' +
                          request.toObject().value("uri").toString();
        return result;
    }

    // Later requests overwrite earlier ones, so the last one to this address remains. Without any,
    // the object is empty and its "sha256" reads as an empty string, which matches no hash.
    QJsonObject lastPost(int device)
    {
        QJsonObject last;
        for (const QJsonValue &request : m_fleet.requests(host(device))) {
            if (request.toObject().value("uri").toString() == "/binary/bin/backup")
                last = request.toObject();
        }
        return last;
    }

    // What the device itself still holds, as opposed to rows(), which tells what the dialog shows.
    // A delete has to change both.
    QStringList deviceBackups(int device)
    {
        QStringList entries;
        for (const QJsonValue &entry : m_fleet.device(host(device)).value("backups").toArray())
            entries << entry.toString();
        return entries;
    }

    // Removing comes first because the scratch directory outlives a test: the rows of one data
    // table use the same name, and files left by one row would be counted in the next.
    QString freshDirectory(const QString &name)
    {
        const QString path = m_scratch.filePath(name);
        QDir(path).removeRecursively();
        QDir().mkpath(path);
        return path;
    }

private slots:
    void initTestCase()
    {
        setApplicationNames();
        QVERIFY(m_scratch.isValid());
        UiAnswers::install();
        UiHooks::setPasswordPrompt(
            [](QWidget *, const QString &, const QString &, QString *answer) {
                // Counted before the answer is chosen, so a cancelled prompt counts too: with
                // {"wrong"} there are two prompts, one answered and one cancelled.
                ++g_prompts;
                if (g_passwords.isEmpty())
                    return false;
                *answer = g_passwords.takeFirst();
                // True means the user confirmed; the false above, with no password left, is the
                // cancelled prompt. A test therefore ends a login dialogue simply by running out
                // of passwords.
                return true;
            });
        // Devices come back from a reboot at once: a reboot ends a backup a test left running.
        const QJsonArray devices{
            QJsonObject{
                {"swversion", "16.1.5"}, {"backupSize", double(imageSize)}, {"rebootSeconds", 0}},
            QJsonObject{{"swversion", "16.4.2"}, {"password", "secret"}, {"rebootSeconds", 0}},
        };
        // The order of the devices has to match the Device enum: the first is Plain, which asks
        // for no password, and the second is Session, which wants "secret". Stopping here on
        // failure keeps the tests from running against a fleet that is not there.
        QVERIFY2(m_fleet.start(QJsonObject{{"devices", devices}}),
                 qPrintable(m_fleet.errorString()));
    }

    // Qt Test calls this before each test and, for tests with a data table, before each row.
    // Without it the answers, prompts and device changes of one row would show up in the next.
    void init()
    {
        UiAnswers::clear();
        g_passwords.clear();
        g_prompts = 0;
        g_progress = ProgressNotes();
        // stoppingADownload() installs the real progress window, so the noting one has to be put
        // back each time.
        UiHooks::setProgressFactory(&notingProgress);
        // A password remembered from an earlier test would let a login through without a prompt,
        // and createAfterALogin() counts on exactly one.
        KVNRequest::clearPasswordCache();
        for (int device : {Plain, Session}) {
            // Faults go before anything else is asked of the device, so that a delay or an error
            // set by the last test does not reach into this one.
            QVERIFY(m_fleet.setFaults(host(device), {}));
            // No backup of an earlier test is still running.
            if (m_fleet.device(host(device)).value("backupActive").toBool()) {
                // emptyListIsAList() leaves a backup of 30 seconds running. Rebooting ends it at
                // once instead of waiting it out; the next step waits until the device is online
                // again.
                QVERIFY(m_fleet.reboot(host(device)));
                QTRY_VERIFY_WITH_TIMEOUT(m_fleet.device(host(device)).value("online").toBool(),
                                         10000);
            }
            // Back to the two known images and a backup time of one second. It comes after the
            // reboot, so the device is up and no running process can add an image to the list any
            // more.
            QVERIFY(m_fleet.setDeviceState(
                host(device),
                {{"backups", QJsonArray::fromStringList(plainBackups)}, {"backupSeconds", 1}}));
        }
        // Last of all, so that askedFor() and lastPost() see the requests of the test alone.
        m_fleet.clearRequests();
    }

    // ------------------------------------------------------------ reading the list

    void listParsing_data()
    {
        // An entry is split at its hyphens into "backup", year, month, day, hour, minute and the
        // rest. The image's name takes the first four parts and everything after the minute, so
        // backup-2015-04-08-16-52-1 becomes backup-2015-04-08-1.bin.
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("images"); // name|ISO date|entry
        QTest::addColumn<bool>("active");
        QTest::newRow("an image")
            << QStringList{"backup-2015-04-08-16-52-1"}
            << QStringList{"backup-2015-04-08-1.bin|2015-04-08|backup-2015-04-08-16-52-1"} << false;
        QTest::newRow("running")
            << QStringList{"backup-2015-04-08-16-52-1", "backup-active"}
            << QStringList{"backup-2015-04-08-1.bin|2015-04-08|backup-2015-04-08-16-52-1"} << true;
        // The first part of an active mark does not matter: "x-active" gives no image but sets the
        // flag.
        QTest::newRow("any two-part active mark")
            << QStringList{"x-active"} << QStringList() << true;
        // Four and six parts: the second entry has hour and minute but no number behind them, and
        // seven parts are the least that make an image.
        QTest::newRow("too short") << QStringList{"backup-2015-04-08", "backup-2015-04-08-16-52"}
                                   << QStringList() << false;
        QTest::newRow("not a backup")
            << QStringList{"image-2015-04-08-16-52-1"} << QStringList() << false;
        // Parts beyond the seventh are kept, joined by hyphens again, so two entries that differ
        // just there do not end up with the same name.
        QTest::newRow("more parts")
            << QStringList{"backup-2015-04-08-16-52-1-x"}
            << QStringList{"backup-2015-04-08-1-x.bin|2015-04-08|backup-2015-04-08-16-52-1-x"}
            << false;
        // Month 13 is no date, yet the image is still listed, since it can be downloaded and
        // deleted without one. An invalid QDate turns into an empty text, hence the two bars side
        // by side.
        QTest::newRow("no date")
            << QStringList{"backup-2015-13-40-16-52-1"}
            << QStringList{"backup-2015-13-40-1.bin||backup-2015-13-40-16-52-1"} << false;
        QTest::newRow("empty") << QStringList() << QStringList() << false;
    }

    void listParsing()
    {
        QFETCH(QStringList, entries);
        const BackupList list = BackupList::parse(entries);
        QStringList images;
        for (const BackupImage &image : list.images)
            images << image.name + '|' + image.date.toString(Qt::ISODate) + '|' + image.entry;
        // Images are compared as one list, so their order counts as well as their number.
        QTEST(images, "images");
        QTEST(list.active, "active");
        // The raw entries are kept as they came, including active marks and the entries that gave
        // no image.
        QCOMPARE(list.entries, entries);
    }

    void deleteForm_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("form");
        QTest::newRow("two") << QStringList{"name1", "name2"} << "ac=del&img=name1&img=name2";
        // The "&" and "=" inside the name become %26 and %3D, so the device reads a single img
        // value. Left as they are, they would start a second one and b.bin would be deleted too.
        QTest::newRow("one value, whatever it holds")
            << QStringList{"a.bin&img=b.bin"} << "ac=del&img=a.bin%26img%3Db.bin";
        // In a form a bare "+" is read as a space, so it has to be sent as %2B to stay a plus; the
        // space itself goes out as %20.
        QTest::newRow("plus, space, slash") << QStringList{"a+b c/d"} << "ac=del&img=a%2Bb%20c%2Fd";
    }

    void deleteForm()
    {
        QFETCH(QStringList, names);
        QTEST(BackupAction::deleteForm(names), "form");
        QCOMPARE(BackupAction::createForm(), QStringLiteral("ac=create"));
    }

    void localPath_data()
    {
        // The name comes from the device and must not choose the folder. Just the part behind the
        // last separator is used, and an empty expectation means that the name leaves nothing to
        // store under.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        QTest::newRow("plain") << "backup-2015-04-08-1.bin"
                               << "backup-2015-04-08-1.bin";
        QTest::newRow("up and out") << "../x.bin"
                                    << "x.bin";
        QTest::newRow("a folder") << "a/b.bin"
                                  << "b.bin";
        // The backslash separates folders on every platform here, also where the system would
        // accept it inside a file name.
        QTest::newRow("backslash") << "a\\b.bin"
                                   << "b.bin";
        // What counts is the last part as it is written: it is "..", which names a folder and no
        // file, so there is no path. The single dot below is refused for the same reason.
        QTest::newRow("only up") << "a/.."
                                 << "";
        QTest::newRow("dot") << "."
                             << "";
        QTest::newRow("nothing left") << "dir/"
                                      << "";
    }

    void localPath()
    {
        QFETCH(QString, name);
        QFETCH(QString, file);
        // The folder and the name are joined with the platform's separator. A refused name gives
        // an empty path, not the bare folder, so a caller can tell it from a place to write to.
        QCOMPARE(BackupSession::localPath("/backups", name),
                 file.isEmpty() ? QString() : QString("/backups") + QDir::separator() + file);
    }

    // What the dialog shows of a device's list, and how the buttons follow the selection.
    void listShown()
    {
        auto dialog = openDialog(host(Plain), m_scratch.path());
        QCOMPARE(dialog->windowTitle(), host(Plain) + " Manage Backups");
        QCOMPARE(child<QLabel>(dialog.get(), "lbInfo")->text(),
                 "Available Images on " + host(Plain));
        QCOMPARE(rows(*dialog),
                 (QStringList{
                     "backup-2015-04-07-1.bin|" + shortDate(2015, 4, 7) + "|" + plainBackups[0],
                     "backup-2015-04-08-1.bin|" + shortDate(2015, 4, 8) + "|" + plainBackups[1]}));
        auto *tree = child<QTreeWidget>(dialog.get(), "twBackups");
        QCOMPARE(tree->headerItem()->text(0), QStringLiteral("Name"));
        QCOMPARE(tree->headerItem()->text(1), QStringLiteral("Creation Date"));
        QVERIFY(tree->isColumnHidden(2));
        // Asks whether the label itself was hidden, which does not depend on the dialog being on
        // screen. The tests with a running backup use isVisible() instead, which also needs the
        // dialog shown.
        QVERIFY(child<QLabel>(dialog.get(), "lbActive")->isHidden());
        QCOMPARE(child<QLabel>(dialog.get(), "lbActive")->text(),
                 QStringLiteral("A backup process is currently active on the KVN."));
        QVERIFY(child<QPushButton>(dialog.get(), "buCreate")->isEnabled());
        // Nothing is selected yet, so there is nothing to delete or download.
        QVERIFY(!child<QPushButton>(dialog.get(), "buDelete")->isEnabled());
        QVERIFY(!child<QPushButton>(dialog.get(), "buDownload")->isEnabled());
        QCOMPARE(child<QLineEdit>(dialog.get(), "leDest")->text(),
                 QDir::toNativeSeparators(m_scratch.path()));
        auto *timer = dialog->findChild<QTimer *>("refreshTimer");
        QVERIFY(timer->isActive());
        // The usual pace of the refresh, 30 seconds. refreshWhileBusy() sees the shorter one.
        QCOMPARE(timer->interval(), 30000);
        // Opening the dialog asks for the list once and for nothing else; later counts in other
        // tests build on this one request.
        QCOMPARE(askedFor(Plain), QStringList{"GET /binary/backups"});

        select(*dialog, {"backup-2015-04-08-1.bin"});
        QVERIFY(child<QPushButton>(dialog.get(), "buDelete")->isEnabled());
        QVERIFY(child<QPushButton>(dialog.get(), "buDownload")->isEnabled());
        select(*dialog, {"backup-2015-04-07-1.bin", "backup-2015-04-08-1.bin"});
        // Several images can be deleted in one request, but a download takes exactly one image, so
        // its button goes off again with the second row.
        QVERIFY(child<QPushButton>(dialog.get(), "buDelete")->isEnabled());
        QVERIFY(!child<QPushButton>(dialog.get(), "buDownload")->isEnabled());

        // Asked again: rows stay once, a new image is added, one gone loses its row.
        QVERIFY(m_fleet.setDeviceState(
            host(Plain), {{"backups", QJsonArray{plainBackups[1], "backup-2015-04-09-08-15-2"}}}));
        // A new spy, since the one in openDialog() ended with that method; it is made before the
        // click that causes the signal.
        QSignalSpy listed(dialog->session(), &BackupSession::listDone);
        click(*dialog, "buRefresh");
        QVERIFY(listed.wait(10000));
        // The entry of April 7 is gone, the one of April 8 appears once although it was listed
        // twice, and backup-2015-04-09-08-15-2 is new under the name backup-2015-04-09-2.bin.
        QCOMPARE(rows(*dialog), (QStringList{"backup-2015-04-08-1.bin|" + shortDate(2015, 4, 8) +
                                                 "|" + plainBackups[1],
                                             "backup-2015-04-09-2.bin|" + shortDate(2015, 4, 9) +
                                                 "|backup-2015-04-09-08-15-2"}));
        QVERIFY(UiAnswers::warnings.isEmpty());
    }

    // A list that does not arrive is reported, and the refresh waits for the user.
    void listFailure()
    {
        auto dialog = openDialog(nobody, m_scratch.path(), "16.1.5");
        QCOMPARE(UiAnswers::warnings,
                 QStringList{"Request Backup Information: Failed to retrieve the list "
                             "of backup images from " +
                             nobody + ": Connection refused"});
        // With the timer still running, a device that is switched off would bring up the same
        // warning every 30 seconds.
        QVERIFY(!dialog->findChild<QTimer *>("refreshTimer")->isActive());
        QVERIFY(rows(*dialog).isEmpty());
    }

    // A refresh that comes while another exchange runs is tried again ten seconds later.
    void refreshWhileBusy()
    {
        auto dialog = openDialog(host(Plain), m_scratch.path());
        // The fault matches just the address for creating and deleting, so the delete takes two
        // seconds while lists are still answered at once. That is the time in which the refresh
        // below is clicked.
        QVERIFY(
            m_fleet.setFaults(host(Plain), {{"latencyMs", 2000}, {"match", "/binary/bin/backup"}}));
        select(*dialog, {"backup-2015-04-08-1.bin"});
        UiAnswers::questionAnswers = {true};
        click(*dialog, "buDelete");
        // Sending starts within the click, so the session is busy already, before any event has
        // been processed.
        QVERIFY(dialog->session()->isBusy());
        QCOMPARE(dialog->cursor().shape(), Qt::WaitCursor);
        click(*dialog, "buRefresh");
        auto *timer = dialog->findChild<QTimer *>("refreshTimer");
        QVERIFY(timer->isActive());
        // The refresh is put off by setting the timer to ten seconds, not by queueing a request;
        // the same timer goes on to serve the regular refresh.
        QCOMPARE(timer->interval(), 10000);
        QVERIFY(idle(*dialog));
        // The one list is that of the opening. The delete ends after about two seconds, well
        // before the ten seconds are over, so the postponed refresh has not been sent yet.
        QCOMPARE(askedFor(Plain).count("GET /binary/backups"), 1);
    }

    // ------------------------------------------------------------ a new backup

    // The process starts, the banner shows while it runs, and its image arrives.
    void createShowsTheBanner()
    {
        // Longer than the second that init() sets, so that the process is still running when the
        // list after the start arrives and the banner can be seen.
        QVERIFY(m_fleet.setDeviceState(host(Plain), {{"backupSeconds", 5}}));
        auto dialog = openDialog(host(Plain), m_scratch.path());
        QSignalSpy listed(dialog->session(), &BackupSession::listDone);
        click(*dialog, "buCreate");
        // Off as soon as it is clicked, before the device has answered, so a second click cannot
        // start a second process.
        QVERIFY(!child<QPushButton>(dialog.get(), "buCreate")->isEnabled());
        QVERIFY(listed.wait(10000));
        QCOMPARE(UiAnswers::information,
                 QStringList{"Start Backup Process: Backup process started"});
        // A started backup is followed by a new list without waiting for the timer; that list
        // brings the active mark and with it the banner.
        QCOMPARE(askedFor(Plain), (QStringList{"GET /binary/backups", "POST /binary/bin/backup",
                                               "GET /binary/backups"}));
        QCOMPARE(lastPost(Plain).value("sha256").toString(), sha256("ac=create"));
        QVERIFY(child<QLabel>(dialog.get(), "lbActive")->isVisible());
        // Tall enough for its whole icon (32 pixels).
        QVERIFY(child<QLabel>(dialog.get(), "lbActive")->height() >= 32);
        // Now off for another reason: the reply is in, but the list says that a backup is running.
        QVERIFY(!child<QPushButton>(dialog.get(), "buCreate")->isEnabled());
        QCOMPARE(rows(*dialog).size(), 2);

        // Asks the fleet, not the dialog, whose own view stays as it was until the refresh below.
        // The banner cannot go before a new list says so.
        QTRY_VERIFY_WITH_TIMEOUT(!m_fleet.device(host(Plain)).value("backupActive").toBool(),
                                 15000);
        click(*dialog, "buRefresh");
        QVERIFY(listed.wait(10000));
        QVERIFY(child<QLabel>(dialog.get(), "lbActive")->isHidden());
        QVERIFY(child<QPushButton>(dialog.get(), "buCreate")->isEnabled());
        // The two images from the start and the one just made.
        QCOMPARE(rows(*dialog).size(), 3);
        QVERIFY(UiAnswers::warnings.isEmpty());
    }

    void createFailure()
    {
        // Can be set before the dialog opens, because the match leaves the list request alone.
        QVERIFY(m_fleet.setFaults(host(Plain), {{"status", 507}, {"match", "/binary/bin/backup"}}));
        auto dialog = openDialog(host(Plain), m_scratch.path());
        QSignalSpy listed(dialog->session(), &BackupSession::listDone);
        click(*dialog, "buCreate");
        // The list is asked for after a failed start too. It shows no backup running, which is
        // what gives the "Create" button back.
        QVERIFY(listed.wait(10000));
        QCOMPARE(UiAnswers::warnings,
                 QStringList{"Start Backup Process: Failed to start backup process: "
                             "HTTP response: 507\n"});
        QVERIFY(child<QPushButton>(dialog.get(), "buCreate")->isEnabled());
    }

    // A device that wants a session gets its login first, with the password asked for.
    void createAfterALogin()
    {
        // A single password: a second prompt would be cancelled and the backup would not start.
        g_passwords = {"secret"};
        auto dialog = openDialog(host(Session), m_scratch.path());
        QSignalSpy listed(dialog->session(), &BackupSession::listDone);
        click(*dialog, "buCreate");
        QVERIFY(listed.wait(10000));
        QCOMPARE(g_prompts, 1);
        // The list is answered without a session, so the login comes only when the backup is to be
        // started, and the request is sent after it, not before.
        QCOMPARE(askedFor(Session),
                 (QStringList{"GET /binary/backups", "POST /checklogin.php",
                              "POST /binary/bin/backup", "GET /binary/backups"}));
        QCOMPARE(UiAnswers::information,
                 QStringList{"Start Backup Process: Backup process started"});
        QVERIFY(UiAnswers::warnings.isEmpty());
    }

    void loginFailures_data()
    {
        // Prompts and logins differ by the cancelled prompt, which sends nothing. With {"wrong",
        // "bad"} there are three prompts but two logins.
        QTest::addColumn<QStringList>("passwords");
        QTest::addColumn<QJsonObject>("faults");
        QTest::addColumn<int>("prompts");
        QTest::addColumn<int>("logins");
        QTest::newRow("wrong password, then cancelled")
            << QStringList{"wrong"} << QJsonObject() << 2 << 1;
        QTest::newRow("wrong password twice, then cancelled")
            << QStringList{"wrong", "bad"} << QJsonObject() << 3 << 2;
        // Error 500 says nothing about the password, so asking again would not help: the second
        // "secret" is there to be taken if a prompt came, and the counts of one show that none
        // did.
        QTest::newRow("the device fails the login")
            << QStringList{"secret", "secret"}
            << QJsonObject{{"status", 500}, {"match", "/checklogin.php"}} << 1 << 1;
    }

    // Only a refused password is asked for again; every failure is reported once, and
    // nothing is sent without the login.
    void loginFailures()
    {
        QFETCH(QStringList, passwords);
        QFETCH(QJsonObject, faults);
        QFETCH(int, logins);
        auto dialog = openDialog(host(Session), m_scratch.path());
        QVERIFY(m_fleet.setFaults(host(Session), faults));
        g_passwords = passwords;
        // Waits for createDone, not for a list, because a backup given up at the login still has
        // to report its end.
        QSignalSpy created(dialog->session(), &BackupSession::createDone);
        click(*dialog, "buCreate");
        QVERIFY(created.wait(15000));
        QTEST(g_prompts, "prompts");
        // One copy of the warning for each login that was sent. The cancelled prompt adds none, so
        // {"wrong"} gives one warning although there were two prompts.
        QCOMPARE(UiAnswers::warnings,
                 QStringList(logins, "Manage Backups: Failed to login on " + host(Session) + "."));
        QCOMPARE(askedFor(Session).count("POST /checklogin.php"), logins);
        QVERIFY(!askedFor(Session).contains("POST /binary/bin/backup"));
        QVERIFY(child<QPushButton>(dialog.get(), "buCreate")->isEnabled());
        QVERIFY(UiAnswers::information.isEmpty());
    }

    // ------------------------------------------------------------ deleting

    void deleteImages_data()
    {
        // An empty result goes with the answer "no": there is then no message to compare, since
        // nothing is sent.
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("result");
        const QString one = "Delete backup image: Do you really want to delete the backup image "
                            "backup-2015-04-08-1.bin?";
        // The question names the image when there is one and speaks of the selected images when
        // there are several, so the two cases need texts of their own.
        const QString several = "Delete backup image: Do you really want to delete the selected "
                                "backup images";
        QTest::newRow("one, yes") << QStringList{"backup-2015-04-08-1.bin"} << true << one
                                  << "Delete Backup Image: Backup image backup-2015-04-08-1.bin "
                                     "successfully deleted.";
        QTest::newRow("one, no") << QStringList{"backup-2015-04-08-1.bin"} << false << one << "";
        QTest::newRow("two, yes") << QStringList{"backup-2015-04-07-1.bin",
                                                 "backup-2015-04-08-1.bin"}
                                  << true << several
                                  << "Delete Backup Image: Backup images successfully deleted.";
        QTest::newRow("two, no") << QStringList{"backup-2015-04-07-1.bin",
                                                "backup-2015-04-08-1.bin"}
                                 << false << several << "";
    }

    void deleteImages()
    {
        QFETCH(QStringList, names);
        QFETCH(bool, yes);
        QFETCH(QString, question);
        QFETCH(QString, result);
        auto dialog = openDialog(host(Plain), m_scratch.path());
        select(*dialog, names);
        // Has to be set before the click, because the question is asked and answered inside it.
        UiAnswers::questionAnswers = {yes};
        QSignalSpy deleted(dialog->session(), &BackupSession::deleteDone);
        click(*dialog, "buDelete");
        QCOMPARE(UiAnswers::questions, QStringList{question});
        if (!yes) {
            // After a "no" the exchange must not even have begun, so there is no signal to wait
            // for and the checks follow directly.
            QVERIFY(!dialog->session()->isBusy());
            QCOMPARE(askedFor(Plain), QStringList{"GET /binary/backups"});
            QCOMPARE(rows(*dialog).size(), 2);
            QVERIFY(UiAnswers::information.isEmpty());
            return;
        }
        QVERIFY(deleted.wait(10000));
        // The names in this table hold nothing but letters, digits, hyphens and dots, so their
        // encoded form equals the plain one. For two images the body is "ac=del&img=" and the
        // first name, then "&img=" and the second.
        QCOMPARE(lastPost(Plain).value("sha256").toString(),
                 sha256("ac=del&img=" + names.join("&img=").toLatin1()));
        QCOMPARE(UiAnswers::information, QStringList{result});
        // The rows are taken away on the reply alone, without a new list: one of two leaves one,
        // two of two leave none.
        QCOMPARE(rows(*dialog).size(), 2 - names.size());
        // The selected rows went with their images, so nothing is selected any more.
        QVERIFY(!child<QPushButton>(dialog.get(), "buDelete")->isEnabled());
        QCOMPARE(deviceBackups(Plain).size(), 2 - names.size());
        // The list is asked for when the timer is due, not at once.
        QCOMPARE(askedFor(Plain).count("GET /binary/backups"), 1);
        QVERIFY(UiAnswers::warnings.isEmpty());
    }

    // The reply acts on the images that were sent, not on the selection of its moment.
    void deleteResultFollowsTheRequest()
    {
        auto dialog = openDialog(host(Plain), m_scratch.path());
        // Holds the reply back for 1.5 seconds, long enough to change the selection while the
        // request is on its way.
        QVERIFY(
            m_fleet.setFaults(host(Plain), {{"latencyMs", 1500}, {"match", "/binary/bin/backup"}}));
        select(*dialog, {"backup-2015-04-07-1.bin"});
        UiAnswers::questionAnswers = {true};
        QSignalSpy deleted(dialog->session(), &BackupSession::deleteDone);
        click(*dialog, "buDelete");
        select(*dialog, {"backup-2015-04-08-1.bin"});
        QVERIFY(deleted.wait(10000));
        QCOMPARE(rows(*dialog), (QStringList{"backup-2015-04-08-1.bin|" + shortDate(2015, 4, 8) +
                                             "|" + plainBackups[1]}));
        // The row selected meanwhile is still there and still selected. Had the reply gone by the
        // selection, this row would have been removed and the deleted image kept.
        QCOMPARE(child<QTreeWidget>(dialog.get(), "twBackups")->selectedItems().size(), 1);
        QCOMPARE(UiAnswers::information,
                 QStringList{"Delete Backup Image: Backup image "
                             "backup-2015-04-07-1.bin successfully deleted."});
    }

    void deleteFailure_data()
    {
        // The wording differs between one image and several, while the reason behind it, with its
        // line break, is the same.
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("warning");
        QTest::newRow("one") << QStringList{"backup-2015-04-08-1.bin"}
                             << "Delete Backup Image: Failed to delete backup image: HTTP "
                                "response: 423\n";
        QTest::newRow("two") << QStringList{"backup-2015-04-07-1.bin", "backup-2015-04-08-1.bin"}
                             << "Delete Backup Image: An error occured while deleting backup "
                                "images: HTTP response: 423\n";
    }

    // A failed delete is reported and the list is asked for again at once.
    void deleteFailure()
    {
        QFETCH(QStringList, names);
        auto dialog = openDialog(host(Plain), m_scratch.path());
        QVERIFY(m_fleet.setFaults(host(Plain), {{"status", 423}, {"match", "/binary/bin/backup"}}));
        select(*dialog, names);
        UiAnswers::questionAnswers = {true};
        // Waits for the list and not for the delete: after a failure the dialog cannot know which
        // images are left, so it asks the device.
        QSignalSpy listed(dialog->session(), &BackupSession::listDone);
        click(*dialog, "buDelete");
        QVERIFY(listed.wait(10000));
        // value() gives an empty text if there was no warning, so the comparison fails cleanly
        // instead of reading past the end of the list.
        QTEST(UiAnswers::warnings.value(0), "warning");
        QCOMPARE(UiAnswers::warnings.size(), 1);
        QCOMPARE(rows(*dialog).size(), 2);
        // One list from opening the dialog and one from the failure.
        QCOMPARE(askedFor(Plain).count("GET /binary/backups"), 2);
    }

    // ------------------------------------------------------------ downloading

    // Into a directory chosen with "Browse", with the progress shown.
    void downloadIntoAChosenDirectory()
    {
        // Opened without a directory, so the download depends on the one chosen with the button.
        auto dialog = openDialog(host(Plain), QString());
        const QString directory = freshDirectory("chosen");
        UiAnswers::chosenDirectory = directory;
        click(*dialog, "buChoose");
        // With nothing chosen yet, the selection starts in the current directory.
        QCOMPARE(UiAnswers::directoryRequests,
                 QStringList{"Select Download Directory|" + QDir::currentPath()});
        // The field shows the path with the platform's separators, while downloadDirectory()
        // returns it with Qt's forward slashes, so the two are compared in different forms.
        QCOMPARE(child<QLineEdit>(dialog.get(), "leDest")->text(),
                 QDir::toNativeSeparators(directory));
        QCOMPARE(dialog->downloadDirectory(), directory);

        select(*dialog, {"backup-2015-04-08-1.bin"});
        QSignalSpy downloaded(dialog->session(), &BackupSession::downloadDone);
        click(*dialog, "buDownload");
        QVERIFY(downloaded.wait(15000));
        QCOMPARE(UiAnswers::information,
                 QStringList{"Download Backup Image: Backup image "
                             "backup-2015-04-08-1.bin successfully stored in " +
                             QDir::toNativeSeparators(directory)});
        QCOMPARE(fileNames(directory), QStringList{"backup-2015-04-08-1.bin"});
        const QByteArray image = contents(directory + "/backup-2015-04-08-1.bin");
        // The header counts: 128 + 65536 = 65664 bytes, and the file starts with the header's own
        // first four characters.
        QCOMPARE(image.size(), imageHeaderSize + imageSize);
        QCOMPARE(image.left(4), QByteArray("KVNI"));
        QVERIFY(askedFor(Plain).contains("GET /backups/backup-2015-04-08-1.bin"));

        QCOMPARE(g_progress.label, "Downloading backup-2015-04-08-1.bin ...");
        QCOMPARE(g_progress.cancelText, QStringLiteral("Abort"));
        QCOMPARE(g_progress.parent, static_cast<QWidget *>(dialog.get()));
        QCOMPARE(g_progress.title, host(Plain));
        QVERIFY(g_progress.shown);
        // The range covers the whole file with its header, not just the image behind it, so that
        // the bar ends exactly at its maximum.
        QCOMPARE(g_progress.maximum, int(imageHeaderSize + imageSize));
        // The last value noted. If none had come, value(-1) would give zero and the comparison
        // would fail without a crash.
        QCOMPARE(g_progress.values.value(g_progress.values.size() - 1),
                 int(imageHeaderSize + imageSize));
        QVERIFY(UiAnswers::warnings.isEmpty());
    }

    void downloadOverAnOlderFile_data()
    {
        // The reply is cut after 4000 of 65664 bytes. Together with the refused request this
        // covers a download that breaks off and one that never begins, each of which must leave
        // the directory as it was.
        QTest::addColumn<bool>("older");
        QTest::addColumn<QJsonObject>("faults");
        QTest::newRow("whole, replacing the older file") << true << QJsonObject();
        QTest::newRow("cut off, the older file kept")
            << true << QJsonObject{{"cutAfterBytes", 4000}, {"match", "/backups/"}};
        QTest::newRow("cut off, nothing left")
            << false << QJsonObject{{"cutAfterBytes", 4000}, {"match", "/backups/"}};
        QTest::newRow("refused, the older file kept")
            << true << QJsonObject{{"status", 500}, {"match", "/backups/"}};
    }

    // A download replaces an older file only when it is whole (and the user agrees, the
    // file being another one); a failed one leaves no part of itself.
    void downloadOverAnOlderFile()
    {
        QFETCH(bool, older);
        QFETCH(QJsonObject, faults);
        // Ready for all the rows, though just the whole download over an older file uses it up;
        // the failed ones must not ask at all.
        UiAnswers::questionAnswers = {true};
        const QString directory = freshDirectory("older");
        const QString target = directory + "/backup-2015-04-08-1.bin";
        const QByteArray olderImage = "an older copy of the image";
        if (older)
            QVERIFY(writeFile(target, olderImage));
        auto dialog = openDialog(host(Plain), directory);
        QVERIFY(m_fleet.setFaults(host(Plain), faults));
        select(*dialog, {"backup-2015-04-08-1.bin"});
        QSignalSpy downloaded(dialog->session(), &BackupSession::downloadDone);
        click(*dialog, "buDownload");
        QVERIFY(downloaded.wait(15000));
        const bool failed = !faults.isEmpty();
        // The third argument of downloadDone tells whether the download failed.
        QCOMPARE(downloaded.first().at(2).toBool(), failed);
        if (!failed) {
            QCOMPARE(contents(target).size(), imageHeaderSize + imageSize);
            QVERIFY(UiAnswers::warnings.isEmpty());
            // The older file holds other bytes than the image, so the user is asked once before it
            // is replaced.
            QCOMPARE(UiAnswers::questions.size(), 1);
        } else {
            // The question belongs to the replacing, which a download that is not whole does not
            // reach.
            QVERIFY(UiAnswers::questions.isEmpty());
            QCOMPARE(UiAnswers::warnings.size(), 1);
            QVERIFY2(UiAnswers::warnings.first().startsWith(
                         "Download Backup Image: Failed to download backup image: "),
                     qPrintable(UiAnswers::warnings.first()));
            QVERIFY(UiAnswers::warnings.first().endsWith('\n'));
            QVERIFY(UiAnswers::information.isEmpty());
            if (older)
                QCOMPARE(contents(target), olderImage);
        }
        // The one name is there if the older file was, or if the download succeeded. A temporary
        // file left behind would make the list longer, and this is where it would show.
        QCOMPARE(fileNames(directory),
                 older || !failed ? QStringList{"backup-2015-04-08-1.bin"} : QStringList());
    }

    void anotherDevicesImage_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("kept") << false;
        QTest::newRow("replaced") << true;
    }

    // Two devices name their images alike: a download that would replace another
    // device's image of the same name asks first; the same image again does not.
    void anotherDevicesImage()
    {
        QFETCH(bool, replace);
        const QString directory = freshDirectory("shared");
        const QString name = "backup-2015-04-08-1.bin";
        const QString target = directory + '/' + name;
        {
            // The first dialog is closed at the end of its block, so the second device gets a
            // dialog of its own on the same directory.
            auto dialog = openDialog(host(Plain), directory);
            select(*dialog, {name});
            QSignalSpy downloaded(dialog->session(), &BackupSession::downloadDone);
            click(*dialog, "buDownload");
            QVERIFY(downloaded.wait(15000));
            // The same image again replaces it without a question.
            click(*dialog, "buDownload");
            QVERIFY(downloaded.wait(15000));
            // Both downloads ran to their end. The row stays selected after the first one, so the
            // second click needs no new selection.
            QCOMPARE(downloaded.size(), 2);
        }
        // No file was there the first time, and the second time it held the same bytes; neither is
        // a reason to ask.
        QCOMPARE(UiAnswers::questions, QStringList());
        const QByteArray plainImage = contents(target);
        QCOMPARE(plainImage.size(), imageHeaderSize + imageSize);

        // The two messages of the first device would otherwise stand before the one compared
        // below.
        UiAnswers::information.clear();
        UiAnswers::questionAnswers = {replace};
        // The password is known beforehand, so that a login on this device brings up no prompt.
        KVNRequest::setPasswordCache(host(Session), "secret");
        auto dialog = openDialog(host(Session), directory);
        select(*dialog, {name});
        QSignalSpy downloaded(dialog->session(), &BackupSession::downloadDone);
        click(*dialog, "buDownload");
        QVERIFY(downloaded.wait(15000));
        QCOMPARE(UiAnswers::questions,
                 QStringList{"Download Backup Image: " + QDir::toNativeSeparators(directory) +
                             " already holds a different file named " + name +
                             ", perhaps the image of another KVN.\nReplace it with the image "
                             "from " +
                             host(Session) + "?"});
        QCOMPARE(fileNames(directory), QStringList{name});
        QCOMPARE(UiAnswers::warnings, QStringList());
        if (replace) {
            // The two devices' images share a name but not their bytes, which is what makes this
            // comparison, and the question before it, possible.
            QVERIFY(contents(target) != plainImage);
            QCOMPARE(UiAnswers::information,
                     QStringList{"Download Backup Image: Backup image " + name +
                                 " successfully stored in " + QDir::toNativeSeparators(directory)});
        } else {
            // After a "no" the first device's image is unchanged, and the user learns from a
            // message, not a warning, that nothing was stored.
            QCOMPARE(contents(target), plainImage);
            QCOMPARE(UiAnswers::information,
                     QStringList{"Download Backup Image: Backup image " + name +
                                 " was not stored: " + QDir::toNativeSeparators(directory) +
                                 " keeps its own file."});
        }
    }

    // An image that is gone from the device by the time it is asked for: the user is told
    // so, not that the device is not supported.
    void downloadOfAnImageThatIsGone()
    {
        const QString directory = freshDirectory("gone");
        auto dialog = openDialog(host(Plain), directory);
        // Changed after the dialog has its list, so the row is still there to be selected although
        // the device no longer has the image.
        QVERIFY(m_fleet.setDeviceState(host(Plain), {{"backups", QJsonArray()}}));
        select(*dialog, {"backup-2015-04-08-1.bin"});
        QSignalSpy downloaded(dialog->session(), &BackupSession::downloadDone);
        click(*dialog, "buDownload");
        QVERIFY(downloaded.wait(15000));
        QCOMPARE(UiAnswers::warnings,
                 QStringList{"Download Backup Image: Failed to download backup image: the device "
                             "no longer has the backup image backup-2015-04-08-1.bin\n"});
        QCOMPARE(fileNames(directory), QStringList());
    }

    void stoppingADownload_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("progress window closed") << "close progress";
        QTest::newRow("progress window cancelled") << "cancel progress";
        QTest::newRow("dialog closed") << "close dialog";
    }

    // A download stopped half-way leaves neither a partial image nor a temporary file,
    // and the older copy stays.
    void stoppingADownload()
    {
        QFETCH(QString, how);
        // The real window is needed here, since the test closes it and clicks its button; init()
        // puts the noting one back for the next row.
        UiHooks::setProgressFactory([](const QString &label, const QString &cancelText,
                                       QWidget *parent) -> ProgressIndicator * {
            return new ProgressDialogIndicator(label, cancelText, parent);
        });
        const QString directory = freshDirectory("stopped");
        const QString target = directory + "/backup-2015-04-08-1.bin";
        QVERIFY(writeFile(target, "older"));
        auto dialog = openDialog(host(Plain), directory);
        // After 40000 of 65664 bytes the device pauses for a minute, longer than any wait in this
        // test. The download therefore cannot finish on its own and stands half-way when it is
        // stopped.
        QVERIFY(m_fleet.setFaults(
            host(Plain),
            {{"splitAfterBytes", 40000}, {"splitDelayMs", 60000}, {"match", "/backups/"}}));
        select(*dialog, {"backup-2015-04-08-1.bin"});
        QSignalSpy downloaded(dialog->session(), &BackupSession::downloadDone);
        click(*dialog, "buDownload");
        // The first part has arrived: it goes into a temporary file (past the file's
        // write buffer, so that some of it is on disk).
        const auto partialSize = [&directory] {
            // Two files are expected meanwhile, the older image and the temporary one, which sorts
            // last. Anything else gives -1, which stays below the size waited for, so the waiting
            // goes on.
            const QStringList names = fileNames(directory);
            return names.size() == 2 && names.last().endsWith(DownloadFile::temporarySuffix)
                       ? QFileInfo(directory + '/' + names.last()).size()
                       : qint64(-1);
        };
        QTRY_VERIFY_WITH_TIMEOUT(partialSize() >= 16384, 15000);
        auto *progress = dialog->findChild<QProgressDialog *>();
        QVERIFY(progress && progress->isVisible());
        QCOMPARE(progress->labelText(), "Downloading backup-2015-04-08-1.bin ...");
        if (how == "close progress") {
            progress->close();
        } else if (how == "cancel progress") {
            // A click on the window's button and a click on its close box are separate ways out,
            // and both have to end the download.
            QTest::mouseClick(progress->findChild<QPushButton *>(), Qt::LeftButton);
        } else {
            click(*dialog, "buRefresh"); // the refresh waits for the download
            QTest::mouseClick(
                child<QDialogButtonBox>(dialog.get(), "buttonBox")->button(QDialogButtonBox::Close),
                Qt::LeftButton);
            // These checks come before any event is processed: closing the dialog has to remove
            // the temporary file by itself, without relying on a later turn of the event loop.
            QVERIFY(!dialog->isVisible());
            QCOMPARE(dialog->result(), int(QDialog::Accepted));
            QCOMPARE(fileNames(directory), QStringList{"backup-2015-04-08-1.bin"});
            QCOMPARE(contents(target), QByteArray("older"));
            QCoreApplication::processEvents();
            // Events have now been processed, and still no result was reported: a closed dialog
            // must not come back with a message about its download.
            QCOMPARE(downloaded.size(), 0);
            QVERIFY(UiAnswers::warnings.isEmpty());
            return;
        }
        QVERIFY(downloaded.wait(10000));
        // An abort is marked as not successful, so nothing takes the image for stored, but it
        // brings up neither a warning nor a message.
        QVERIFY(downloaded.first().at(2).toBool());
        // The user's own "Abort" is no failure to be warned of.
        QCOMPARE(UiAnswers::warnings, QStringList());
        QCOMPARE(UiAnswers::information, QStringList());
        QCOMPARE(fileNames(directory), QStringList{"backup-2015-04-08-1.bin"});
        QCOMPARE(contents(target), QByteArray("older"));
        // After an abort the dialog stays open and the session is free for the next request.
        QVERIFY(!dialog->session()->isBusy());
        QVERIFY(dialog->isVisible());
    }

    void downloadDirectoryProblems_data()
    {
        // Some warnings are given in full and two by a keyword, "not accessible" and "folder",
        // because the full text holds the path or a reason from the system; the test picks its
        // checks by them.
        QTest::addColumn<QString>("directory"); // below the scratch directory; "-" for none
        QTest::addColumn<QString>("warning");   // "" for a successful download
        QTest::newRow("none") << "-"
                              << "Error: Please choose a download directory first\n";
        QTest::newRow("missing, made") << "made/for/it"
                                       << "";
        // "a-file" is a plain file, so no folder can be made below it.
        QTest::newRow("cannot be made") << "a-file/below"
                                        << "not accessible";
        QTest::newRow("a folder in the image's place") << "blocked"
                                                       << "folder";
    }

    void downloadDirectoryProblems()
    {
        QFETCH(QString, directory);
        QFETCH(QString, warning);
        // A folder made by an earlier run of the "made" row would leave nothing to be made, so it
        // goes first.
        QDir(m_scratch.filePath("made")).removeRecursively();
        QVERIFY(writeFile(m_scratch.filePath("a-file"), "a file, no folder"));
        const QString path = directory == "-" ? QString() : m_scratch.filePath(directory);
        if (directory == "blocked")
            QVERIFY(QDir().mkpath(path + "/backup-2015-04-08-1.bin"));
        auto dialog = openDialog(host(Plain), path);
        select(*dialog, {"backup-2015-04-08-1.bin"});
        QSignalSpy downloaded(dialog->session(), &BackupSession::downloadDone);
        click(*dialog, "buDownload");
        // In these two cases the request is sent and its end has to be awaited. In the others the
        // dialog refuses before sending, so no signal would come and waiting for one would fail
        // the test.
        if (warning.isEmpty() || warning == "folder")
            QVERIFY(downloaded.wait(15000));
        if (warning.isEmpty()) {
            QVERIFY(UiAnswers::warnings.isEmpty());
            QCOMPARE(fileNames(path), QStringList{"backup-2015-04-08-1.bin"});
        } else if (warning == "folder") {
            QCOMPARE(UiAnswers::warnings.size(), 1);
            QVERIFY(UiAnswers::warnings.first().startsWith(
                "Download Backup Image: Failed to download backup image: "));
            // The folder that has the image's name is neither removed nor replaced, and the image
            // that could not take its place leaves no temporary file beside it.
            QVERIFY(QFileInfo(path + "/backup-2015-04-08-1.bin").isDir());
            QCOMPARE(fileNames(path), QStringList());
        } else if (warning == "not accessible") {
            QCOMPARE(UiAnswers::warnings,
                     QStringList{"Error: Download directory " + QDir::toNativeSeparators(path) +
                                 " is not accessible"});
            QCOMPARE(downloaded.size(), 0);
        } else {
            QCOMPARE(UiAnswers::warnings, QStringList{warning});
            QCOMPARE(downloaded.size(), 0);
        }
        const bool sent = warning.isEmpty() || warning == "folder";
        // A directory that is missing or cannot be used is found out before the device is asked,
        // while a folder in the image's place shows only when the image is to be stored.
        QCOMPARE(askedFor(Plain).contains("GET /backups/backup-2015-04-08-1.bin"), sent);
        QVERIFY(!dialog->session()->isBusy());
    }

    // ------------------------------------------------------------ lists that once stuck

    // An empty list is a list: the rows and the banner go, "Create" comes back, and the
    // refresh goes on.
    void emptyListIsAList()
    {
        // Thirty seconds keep the backup running through the whole test, so the banner can go and
        // come back with the lists alone.
        QVERIFY(m_fleet.setDeviceState(host(Plain), {{"backupSeconds", 30}}));
        auto dialog = openDialog(host(Plain), m_scratch.path());
        QSignalSpy listed(dialog->session(), &BackupSession::listDone);
        click(*dialog, "buCreate");
        QVERIFY(listed.wait(10000));
        QVERIFY(child<QLabel>(dialog.get(), "lbActive")->isVisible());
        QVERIFY(!child<QPushButton>(dialog.get(), "buCreate")->isEnabled());

        // The device now answers with an empty list although its backup goes on, so the dialog has
        // to follow the list it gets, not what it remembers.
        QVERIFY(m_fleet.setFaults(host(Plain), {{"emptyBackupList", true}}));
        click(*dialog, "buRefresh");
        QVERIFY(listed.wait(10000));
        QVERIFY(rows(*dialog).isEmpty());
        QVERIFY(child<QLabel>(dialog.get(), "lbActive")->isHidden());
        QVERIFY(child<QPushButton>(dialog.get(), "buCreate")->isEnabled());
        auto *timer = dialog->findChild<QTimer *>("refreshTimer");
        QVERIFY(timer->isActive());
        // The empty list counts as a success: the timer goes on at its usual pace, unlike after
        // the failure in listFailure(), where it stops.
        QCOMPARE(timer->interval(), 30000);

        // The device comes back with its list.
        QVERIFY(m_fleet.setFaults(host(Plain), {}));
        // Lets the timer fire at once, which tests the automatic refresh itself; the button was
        // used for the step before.
        timer->start(0);
        QVERIFY(listed.wait(10000));
        QCOMPARE(rows(*dialog).size(), 2);
        QVERIFY(child<QLabel>(dialog.get(), "lbActive")->isVisible());
        QVERIFY(!child<QPushButton>(dialog.get(), "buCreate")->isEnabled());
    }

    // A backup process that ends without an image gives "Create" back.
    void backupThatLeavesNothing()
    {
        // With no images at the start, an image left by the process would be the only row. Five
        // seconds give the banner time to be seen.
        QVERIFY(
            m_fleet.setDeviceState(host(Plain), {{"backups", QJsonArray()}, {"backupSeconds", 5}}));
        QVERIFY(m_fleet.setFaults(host(Plain), {{"backupNoImage", true}}));
        auto dialog = openDialog(host(Plain), m_scratch.path());
        QSignalSpy listed(dialog->session(), &BackupSession::listDone);
        click(*dialog, "buCreate");
        QVERIFY(listed.wait(10000));
        QVERIFY(child<QLabel>(dialog.get(), "lbActive")->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!m_fleet.device(host(Plain)).value("backupActive").toBool(),
                                 15000);
        // The list is empty here and holds no active mark either, so the dialog must take the end
        // of the process from the missing mark and not from a new image.
        click(*dialog, "buRefresh");
        QVERIFY(listed.wait(10000));
        QVERIFY(rows(*dialog).isEmpty());
        QVERIFY(child<QLabel>(dialog.get(), "lbActive")->isHidden());
        QVERIFY(child<QPushButton>(dialog.get(), "buCreate")->isEnabled());
        QVERIFY(dialog->findChild<QTimer *>("refreshTimer")->isActive());
    }

    // ------------------------------------------------------------ names from the device

    // A name with folders in it is stored under its last part, inside the chosen folder.
    void hostileNamesStayInTheDirectory_data()
    {
        // The seventh part of the entry is "../x", so the name becomes backup-2015-04-08-../x.bin.
        // Its last part, x.bin, is the file expected in the chosen directory.
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        QTest::newRow("up and out") << "backup-2015-04-08-16-52-../x"
                                    << "backup-2015-04-08-../x.bin"
                                    << "x.bin";
        QTest::newRow("a folder") << "backup-2015-04-08-16-52-a/b"
                                  << "backup-2015-04-08-a/b.bin"
                                  << "b.bin";
    }

    void hostileNamesStayInTheDirectory()
    {
        QFETCH(QString, entry);
        QFETCH(QString, name);
        QFETCH(QString, file);
        QVERIFY(m_fleet.setDeviceState(host(Plain), {{"backups", QJsonArray{entry}}}));
        // The chosen directory lies inside another empty one, so a file that climbs out by ".."
        // lands where the test can see it.
        const QString outer = freshDirectory("outer");
        const QString directory = outer + "/inner";
        QVERIFY(QDir().mkpath(directory));
        auto dialog = openDialog(host(Plain), directory);
        // The row shows the device's name in full; it is shortened for the file on disk alone.
        QCOMPARE(rows(*dialog).value(0).section('|', 0, 0), name);
        select(*dialog, {name});
        QSignalSpy downloaded(dialog->session(), &BackupSession::downloadDone);
        click(*dialog, "buDownload");
        QVERIFY(downloaded.wait(15000));
        QVERIFY2(UiAnswers::warnings.isEmpty(), qPrintable(UiAnswers::warnings.join('\n')));
        QCOMPARE(fileNames(directory), QStringList{file});
        QCOMPARE(contents(directory + '/' + file).size(), imageHeaderSize + imageSize);
        // Nothing went up into the outer directory, and the next check shows that no new folder
        // was made there either.
        QCOMPARE(fileNames(outer), QStringList());
        QCOMPARE(QDir(outer).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"inner"});
    }

    // A name that holds "&img=" deletes that image only, not the images it names.
    void hostileNameDeletesOnlyItself()
    {
        // Split at its hyphens, the seventh part is "1.bin&img=backup", and the rest follows. The
        // name becomes backup-2015-04-07-1.bin&img=backup-2015-04-09-1.bin, which holds exactly
        // the names of the two other images.
        const QString hostile = "backup-2015-04-07-11-11-1.bin&img=backup-2015-04-09-1";
        const QStringList others{"backup-2015-04-07-09-00-1", "backup-2015-04-09-10-00-1"};
        QVERIFY(m_fleet.setDeviceState(host(Plain),
                                       {{"backups", QJsonArray{others[0], others[1], hostile}}}));
        auto dialog = openDialog(host(Plain), m_scratch.path());
        const QString name = "backup-2015-04-07-1.bin&img=backup-2015-04-09-1.bin";
        select(*dialog, {name});
        // select() passes over a name it does not find, so this makes sure that the odd row, and
        // no other, is the one to be deleted.
        QCOMPARE(child<QTreeWidget>(dialog.get(), "twBackups")->selectedItems().size(), 1);
        UiAnswers::questionAnswers = {true};
        QSignalSpy deleted(dialog->session(), &BackupSession::deleteDone);
        click(*dialog, "buDelete");
        QVERIFY(deleted.wait(10000));
        // Sent without encoding, the name would have been read as two img values and both of these
        // images would be gone, with the odd one left.
        QCOMPARE(deviceBackups(Plain), others);
        QCOMPARE(UiAnswers::information, QStringList{"Delete Backup Image: Backup image " + name +
                                                     " successfully deleted."});
        QCOMPARE(rows(*dialog).size(), 2);
    }

    // ------------------------------------------------------------ the main window

    // "Manage backup images" for exactly one device: the device's own folder in the backup
    // directory at first, then the directory last chosen, which the window keeps.
    void fromTheMainWindow()
    {
        // The window reads its directories from the settings, so the values of earlier runs have
        // to go before the two below are written.
        ScopedSettings().clear();
        const QString chosen = freshDirectory("manual");
        const QString automatic = freshDirectory("automatic");
        // Older versions kept the shared backup folder as the folder last used: no choice.
        ScopedSettings().setValue("KVNTree/destdir", automatic);
        // Both settings name the same folder, so the manual one is not taken for a choice of the
        // user, and the dialog is expected to start in the device's own folder.
        ScopedSettings().setValue("Config/manualdir", automatic);
        {
            OrraGui window;
            auto *tree = namedChild<KVNTree>(&window, "kvnTree");
            QCOMPARE(tree->backupDirectory(), automatic);
            QVERIFY(tree->addHost(host(Plain), false, QString()));
            QVERIFY(tree->addHost(host(Session), false, QString()));
            // The dialog is given the version loaded for the row, so both rows have to be loaded
            // and no request may be running before an action is triggered.
            QTRY_VERIFY_WITH_TIMEOUT(
                tree->row(0)->loaded && tree->row(1)->loaded && tree->runningCount() == 0, 15000);
            tree->clearSelection();
            tree->row(0)->setSelected(true);
            tree->row(1)->setSelected(true);
            // Two devices: nothing opens.
            bool opened = false;
            // Set up before the action, because a modal dialog would hold trigger() until it is
            // closed. If one opens after all, it is noted and closed, so the test fails instead of
            // hanging.
            QTimer::singleShot(0, [&opened] {
                if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                    opened = true;
                    dialog->reject();
                }
            });
            namedChild<QAction>(&window, "actionManage_backup")->trigger();
            // With no dialog open nothing has run the timer yet. It has to fire here, while the
            // variable it writes to still exists and before the check below.
            QCoreApplication::processEvents();
            QVERIFY(!opened);

            tree->clearSelection();
            // The order of the rows is not taken for granted; the device is found by its address.
            KVNTreeItem *plain = tree->row(0)->host == host(Plain) ? tree->row(0) : tree->row(1);
            plain->setSelected(true);
            QStringList seen;
            UiAnswers::chosenDirectory = chosen;
            {
                // Installed before the action for the same reason as the timer above: the step
                // runs while trigger() is held by the open dialog. It notes the state first and
                // chooses the new directory after that.
                ModalStep<BackupDialog> manage([&](BackupDialog *dialog) {
                    seen << dialog->windowTitle() << child<QLineEdit>(dialog, "leDest")->text()
                         << dialog->session()->version();
                    QTest::mouseClick(child<QPushButton>(dialog, "buChoose"), Qt::LeftButton);
                    QTest::mouseClick(child<QDialogButtonBox>(dialog, "buttonBox")
                                          ->button(QDialogButtonBox::Close),
                                      Qt::LeftButton);
                });
                namedChild<QAction>(&window, "actionManage_backup")->trigger();
            }
            // The device's own folder, where the automatic downloads go too.
            QCOMPARE(seen, (QStringList{
                               host(Plain) + " Manage Backups",
                               BackupStore::deviceDirectory(tree->backupDirectory(), host(Plain)),
                               "16.1.5"}));

            // Emptied, so that the second opening is compared on its own.
            seen.clear();
            {
                ModalStep<BackupDialog> manage([&](BackupDialog *dialog) {
                    seen << child<QLineEdit>(dialog, "leDest")->text();
                    // Left by rejecting this time: nothing new was chosen, and the directory from
                    // the first opening has to stay.
                    dialog->reject();
                });
                namedChild<QAction>(&window, "actionManage_backup")->trigger();
            }
            QCOMPARE(seen, QStringList{QDir::toNativeSeparators(chosen)});
            window.quit();
        }
        // After the window's block has ended, so the window that used the database is gone when it
        // is closed.
        closeDatabase();
        // The choice outlives the window: it is in the settings, written with the platform's
        // separators as the field showed it.
        QCOMPARE(ScopedSettings().value("Config/manualdir").toString(),
                 QDir::toNativeSeparators(chosen));
    }
};

QTEST_MAIN(TestBackups)
#include "tst_backups.moc"
