// The German translation: every text of the current sources is translated with the same
// placeholders and a mnemonic where the English has one; the translation is loaded for a
// German locale and not for others; the data folders are found beside the program and in an
// installed tree; and under a German locale the main window speaks German.
#include "app/log.h"
#include "app/orragui.h"
#include "app/startup.h"
#include "base/datadirectory.h"
#include "mainwindowparts.h"
#include "queues/database.h"
#include "views/kvntree.h"
#include "views/kvntreemenu.h"

#include <QApplication>
#include <QDir>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// Checks the German translation from its source file up to the running window. The completeness
// test lets lupdate refresh a copy of the .ts file, reads it back into Message records and
// compares each form with its source text. Other tests load the compiled translation or look up
// data folders, partly from data tables. Translators, the default locale and the open database
// belong to the whole process, so cleanup() resets them after each test function and each data
// row.
const QString sourceDirectory = QStringLiteral(KVN_SOURCE_DIR);
const QString compiledTranslations = QStringLiteral(KVN_TRANSLATIONS_DIR);

struct Message
{
    QString context;
    QString source;
    QStringList translations; // one per numerus form, or the single translation
    bool unfinished = false;
    bool gone = false; // no longer in the sources
};

// The translation's text, or its numerus forms one by one.
QStringList readTranslation(QXmlStreamReader &xml)
{
    // The reader stands on the translation's start tag. readElementText() consumes a numerusform
    // up to its end tag, so its words never land in text; with forms present, text holds just the
    // white space between them and is dropped.
    QStringList forms;
    QString text;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isCharacters())
            text += xml.text();
        else if (xml.isStartElement() && xml.name() == QLatin1String("numerusform"))
            forms << xml.readElementText();
        else if (xml.isEndElement() && xml.name() == QLatin1String("translation"))
            break;
    }
    // An element without text gives a list with one empty string, not an empty list; the caller's
    // search for an empty form relies on that.
    return forms.isEmpty() ? QStringList{text.trimmed()} : forms;
}

QList<Message> readMessages(const QString &path)
{
    QFile file(path);
    // A file that can't be opened gives an empty list; the caller's minimum count keeps that from
    // passing as a complete translation.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<Message> messages;
    QXmlStreamReader xml(&file);
    // Both outlive one loop turn: a context's name comes once, ahead of its messages, and a source
    // comes ahead of its translation.
    QString context;
    QString source;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (name == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            const QString type = xml.attributes().value(QLatin1String("type")).toString();
            Message message;
            message.context = context;
            message.source = source;
            message.unfinished = type == QLatin1String("unfinished");
            message.gone = type == QLatin1String("vanished") || type == QLatin1String("obsolete");
            message.translations = readTranslation(xml);
            messages << message;
        }
    }
    return messages;
}

QStringList placeholders(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("%(?:[1-9]|n|v|m)"));
    QStringList found;
    for (const auto &match : pattern.globalMatch(text))
        found << match.captured();
    // Sorted and without repeats, the list compares as a set: "%1 of %2" and "%2 von %1" both give
    // %1, %2, so a translation may reorder placeholders but not drop or add one.
    found.sort();
    found.removeDuplicates();
    return found;
}

bool hasMnemonic(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("(?<!&)&[^& ]"));
    // A doubled ampersand stands for a literal one, so pairs are taken out first: "Save && Quit"
    // has no mnemonic, "&Save && Quit" has one. An ampersand before a blank doesn't count either.
    return pattern.match(QString(text).remove(QStringLiteral("&&"))).hasMatch();
}

void removeTranslators()
{
    // findChildren() returns its own list, so deleting a translator doesn't disturb the loop. Only
    // translators below the application object are found.
    for (QTranslator *translator : qApp->findChildren<QTranslator *>()) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

} // namespace

class TestTranslation : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { setApplicationNames(); }

    void cleanup()
    {
        // Runs after failed checks too. A German row's translator left installed would make the
        // English row see "&Beenden".
        removeTranslators();
        QLocale::setDefault(QLocale::c());
        closeDatabase();
    }

    // lupdate over today's sources into a copy of the translation: texts added since the
    // translation was last brought up to date show up as unfinished.
    void everySourceTextIsTranslated()
    {
        QTemporaryDir work;
        QVERIFY(work.isValid());
        const QString copy = work.filePath(QStringLiteral("kvnmanager_de.ts"));
        QVERIFY(
            QFile::copy(sourceDirectory + QStringLiteral("/translations/kvnmanager_de.ts"), copy));
        // The copy takes over the original's permissions; from a read-only source tree lupdate
        // could not write to it.
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        QProcess lupdate;
        lupdate.setProcessChannelMode(QProcess::MergedChannels);
        lupdate.start(QStringLiteral(KVN_LUPDATE),
                      {QStringLiteral("-recursive"), sourceDirectory + QStringLiteral("/src"),
                       sourceDirectory + QStringLiteral("/tools/kvnctl"),
                       QStringLiteral("-locations"), QStringLiteral("none"), QStringLiteral("-ts"),
                       copy});
        QVERIFY2(lupdate.waitForFinished(180000), qPrintable(lupdate.errorString()));
        QVERIFY2(lupdate.exitCode() == 0, lupdate.readAll().constData());

        const QList<Message> messages = readMessages(copy);
        // Guards against a vacuous pass: with no messages read, the three lists below would be
        // empty as well.
        QVERIFY(messages.size() > 400);
        QStringList unfinished;
        QStringList wrongPlaceholders;
        QStringList missingMnemonics;
        for (const Message &message : messages) {
            if (message.gone)
                continue;
            const QString where = message.context + QStringLiteral(": ") + message.source;
            // One empty numerus form is enough to count as untranslated. Skipping the rest keeps
            // the text from being reported again for its placeholders.
            if (message.unfinished || message.translations.contains(QString())) {
                unfinished << where;
                continue;
            }
            for (const QString &form : message.translations) {
                // Checked form by form: for "%n file(s)" a singular form that spells out the
                // number and drops %n is reported.
                if (placeholders(form) != placeholders(message.source))
                    wrongPlaceholders << where + QStringLiteral(" -> ") + form;
                if (hasMnemonic(message.source) && !hasMnemonic(form))
                    missingMnemonics << where + QStringLiteral(" -> ") + form;
            }
        }
        QVERIFY2(unfinished.isEmpty(),
                 qPrintable(QStringLiteral("Not translated (run scripts/update-translations.sh "
                                           "and translate them):\n") +
                            unfinished.join(QLatin1Char('\n'))));
        QVERIFY2(wrongPlaceholders.isEmpty(), qPrintable(wrongPlaceholders.join('\n')));
        QVERIFY2(missingMnemonics.isEmpty(), qPrintable(missingMnemonics.join('\n')));
    }

    void loadsForItsLanguage_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("quit");
        QTest::newRow("German") << "de_DE" << true << "&Beenden";
        QTest::newRow("Austrian German") << "de_AT" << true << "&Beenden";
        QTest::newRow("Swiss German") << "de_CH" << true << "&Beenden";
        QTest::newRow("English") << "en_US" << false << "&Quit";
        QTest::newRow("French, not shipped") << "fr_FR" << false << "&Quit";
    }

    void loadsForItsLanguage()
    {
        QFETCH(QString, locale);
        QFETCH(bool, loaded);
        QCOMPARE(loadTranslations(QLocale(locale), compiledTranslations), loaded);
        QFETCH(QString, quit);
        // translate() returns the source text when no installed translator knows it, which is why
        // the rows that load nothing expect "&Quit".
        QCOMPARE(QCoreApplication::translate("OrraGui", "&Quit"), quit);
    }

    // The build tree keeps a data folder beside the program; an installed program finds it
    // in share/kvnmanager, reached from the program's own folder.
    void dataDirectories_data()
    {
        QTest::addColumn<bool>("beside");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("build tree") << true << false << "beside";
        QTest::newRow("installed") << false << true << "installed";
        QTest::newRow("both: the build tree wins") << true << true << "beside";
        QTest::newRow("neither: named beside the program") << false << false << "beside";
    }

    void dataDirectories()
    {
        QFETCH(bool, beside);
        QFETCH(bool, installed);
        const QString name = QStringLiteral("tst_translation_data");
        const QString program = QCoreApplication::applicationDirPath();
        const QString besidePath = program + QLatin1Char('/') + name;
        // cleanPath() resolves the "..", so /b/tests becomes /b/share/kvnmanager plus the name;
        // the comparison below is on the path's text.
        const QString installedPath =
            QDir::cleanPath(program + QStringLiteral("/../share/kvnmanager/") + name);
        // These folders lie in the real build tree, not in a temporary one, so leftovers of an
        // aborted run have to go first.
        QDir(besidePath).removeRecursively();
        QDir(installedPath).removeRecursively();
        if (beside)
            QVERIFY(QDir().mkpath(besidePath));
        if (installed)
            QVERIFY(QDir().mkpath(installedPath));
        const QString found = dataDirectory(name);
        // Removed before the comparison, since a failing QCOMPARE leaves the function at once.
        QDir(besidePath).removeRecursively();
        QDir(installedPath).removeRecursively();
        QFETCH(QString, expected);
        QCOMPARE(found, expected == QLatin1String("beside") ? besidePath : installedPath);
    }

    void mainWindowSpeaksGerman()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // QLocale() is the default set one line above, so the order matters.
        QVERIFY(loadTranslations(QLocale(), compiledTranslations));
        OrraGui window;
        const MainWindowParts ui(window);
        QStringList titles;
        for (QAction *menu : ui.menubar->actions())
            titles << menu->text();
        QCOMPARE(titles, (QStringList{"&Programm", "&Liste", "&KVN", "&Aktion", "&Hilfe"}));
        QCOMPARE(ui.actionE_xit->text(), QStringLiteral("&Beenden"));
        QCOMPARE(ui.actionOnline_Help->text(), QStringLiteral("&Online-Hilfe"));
        QCOMPARE(ui.kvnTree->headerItem()->text(1), QStringLiteral("IP-Adresse"));
        QCOMPARE(ui.logTree->topLevelItem(0)->text(2),
                 QStringLiteral("Korvath KVN Manager gestartet"));
        // The log's kind words, still in columns, and the refresh's status line.
        QCOMPARE(ui.logTree->topLevelItem(0)->text(1), QStringLiteral("Information"));
        QStringList kinds;
        for (int kind : {0, 1, 2, 3})
            kinds << Log::kindText(kind);
        // Each word is padded to the eleven letters of "Information": "Fehler" gets five blanks,
        // "Debug" six.
        QCOMPARE(kinds, (QStringList{"Fehler     ", "Warnung    ", "Information", "Debug      "}));
        QSignalSpy status(ui.kvnTree, &KVNTree::setStatus);
        ui.kvnTree->refresh();
        QVERIFY(!status.isEmpty());
        QCOMPARE(status.last().first().toString(), QStringLiteral("0 von 0 Anfragen erledigt."));
        // The menus keep one mnemonic each, unique within the menu, in German too; so does
        // the device list's context menu.
        KVNTreeMenu contextMenu(nullptr, 1, 0);
        for (QMenu *menu : {ui.menuFile, ui.menuList, ui.menuKVN, ui.menuAction, ui.menuHelp,
                            static_cast<QMenu *>(&contextMenu)}) {
            // Starts empty for each menu, so two menus may share a letter; lower case makes "&B"
            // and "&b" clash within one.
            QString letters;
            for (QAction *action : menu->actions()) {
                // A separator has no text of its own to carry a mnemonic.
                if (action->isSeparator())
                    continue;
                const qsizetype marker = action->text().indexOf(QLatin1Char('&'));
                QVERIFY2(marker >= 0, qPrintable(action->text()));
                const QChar letter = action->text().at(marker + 1).toLower();
                QVERIFY2(!letters.contains(letter), qPrintable(action->text()));
                letters += letter;
            }
        }
    }
};

// The window test needs widgets, hence a full QApplication.
QTEST_MAIN(TestTranslation)
#include "tst_translation.moc"
