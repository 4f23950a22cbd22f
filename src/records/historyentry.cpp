/*
 * Gives history rows their readable and stored forms: keys become translated labels, details
 * become one line of text, and times become UTC text and back. The labels come from two tables
 * searched by one template. It also finds the account and host name that identify who acted and
 * from where.
 */
#include "records/historyentry.h"

#include <QJsonArray>
#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

namespace {

// Pairs a stable key with its untranslated label. The label is only marked for translation in the
// tables and is translated at lookup, so the language in force at that moment applies.
struct KeyText
{
    const char *key;
    const char *text;
};

// The shown texts of the keys, translated where they are shown.
const KeyText actionTexts[] = {
    {HistoryEntry::install, QT_TRANSLATE_NOOP("HistoryEntry", "Installation")},
    {HistoryEntry::rollout, QT_TRANSLATE_NOOP("HistoryEntry", "Staged installation")},
    {HistoryEntry::reboot, QT_TRANSLATE_NOOP("HistoryEntry", "Reboot")},
    {HistoryEntry::backupCreate, QT_TRANSLATE_NOOP("HistoryEntry", "Backup created")},
    {HistoryEntry::backupDelete, QT_TRANSLATE_NOOP("HistoryEntry", "Backup deleted")},
    {HistoryEntry::backupDownload, QT_TRANSLATE_NOOP("HistoryEntry", "Backup downloaded")},
    {HistoryEntry::queuesInstall, QT_TRANSLATE_NOOP("HistoryEntry", "Queues installed")},
    {HistoryEntry::queuesCopy, QT_TRANSLATE_NOOP("HistoryEntry", "Queues copied")},
    {HistoryEntry::updateWizard, QT_TRANSLATE_NOOP("HistoryEntry", "Update wizard")},
};

const KeyText outcomeTexts[] = {
    {HistoryEntry::ok, QT_TRANSLATE_NOOP("HistoryEntry", "OK")},
    {HistoryEntry::failed, QT_TRANSLATE_NOOP("HistoryEntry", "Failed")},
    {HistoryEntry::skipped, QT_TRANSLATE_NOOP("HistoryEntry", "Skipped")},
    {HistoryEntry::cancelled, QT_TRANSLATE_NOOP("HistoryEntry", "Cancelled")},
};

// Searches in table order and returns the key itself when nothing matches, so a row with an
// unknown action still shows something. The table's size is deduced from the argument.
template <size_t N>
QString textOf(const KeyText (&table)[N], const QString &key)
{
    for (const KeyText &entry : table) {
        if (key == QLatin1String(entry.key))
            return QCoreApplication::translate("HistoryEntry", entry.text);
    }
    return key;
}

// Calls itself for the elements of a list, so nested lists come out flat. Null and nested objects
// give an empty string, which makes detailsText() leave out the whole entry.
QString valueText(const QJsonValue &value)
{
    if (value.isArray()) {
        QStringList parts;
        for (const QJsonValue &part : value.toArray())
            parts << valueText(part);
        return parts.join(QStringLiteral(", "));
    }
    if (value.isDouble())
        return QString::number(value.toDouble());
    if (value.isBool())
        return value.toBool() ? QStringLiteral("yes") : QStringLiteral("no");
    return value.toString();
}

} // namespace

// On success the error text is dropped even if one was passed, so an "ok" row carries no reason.
void HistoryEntry::setResult(bool succeeded, const QString &errorText)
{
    outcome = QLatin1String(succeeded ? ok : failed);
    error = succeeded ? QString() : errorText;
}

QString HistoryEntry::actionText(const QString &action)
{
    return textOf(actionTexts, action);
}

QString HistoryEntry::outcomeText(const QString &outcome)
{
    return textOf(outcomeTexts, outcome);
}

// QJsonObject iterates in key order, not in the order of insertion: {"names": ["a", "b"], "all":
// true} gives "all: yes, names: a, b".
QString HistoryEntry::detailsText() const
{
    QStringList parts;
    for (auto it = details.constBegin(); it != details.constEnd(); ++it) {
        const QString value = valueText(it.value());
        if (!value.isEmpty())
            parts << tr("%1: %2").arg(it.key(), value);
    }
    return parts.join(QStringLiteral(", "));
}

// Converts to UTC before formatting, so the literal "Z" is true for a time in any zone: 10:00 at
// UTC+2 becomes "...T08:00:00.000Z". Both the SQL comparison and the ordering of rows rely on this
// fixed width.
QString HistoryEntry::timeText(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

QDateTime HistoryEntry::parseTime(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Qt's ISO date parser also accepts a text that goes on after the date. The length check of 10
    // keeps "2026-12-18T10:00" from being taken as a bare date and losing its time.
    const QDate date = QDate::fromString(trimmed, Qt::ISODate);
    if (date.isValid() && trimmed.size() == 10)
        return date.startOfDay(Qt::UTC);
    // Qt reads "T10:00", seconds, milliseconds and a zone or "Z" here.
    QDateTime time = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(trimmed, Qt::ISODate);
    return time.isValid() ? time.toUTC() : QDateTime();
}

QString HistoryEntry::localUser()
{
    // The account, not what the environment claims (sudo, su keep USER).
    if (const passwd *account = ::getpwuid(::geteuid()); account != nullptr && account->pw_name)
        return QString::fromLocal8Bit(account->pw_name);
    // Reached only when the account database has no usable entry for the effective user id; the
    // result may be empty.
    return qEnvironmentVariable("USER");
}

QString HistoryEntry::localWorkstation()
{
    return QSysInfo::machineHostName();
}
