/*
 * Collects the hosts a command works on from arguments, a file or standard input, and the saved
 * device list. Each source is checked with isAcceptable() as it is read, and its hosts go through
 * add() only once all of them have passed, so a refused source adds no host. append() then drops
 * repeats across all the sources and keeps the order in which hosts first came.
 */
#include "hostlist.h"

#include "app/appsettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include <cstdio>

namespace {

// Far more than any list of devices; a larger file is not a host list.
constexpr qint64 maximumFileSize = 16 * 1024 * 1024;

QString tr(const char *text)
{
    return QCoreApplication::translate("HostList", text);
}

} // namespace

// Letters, digits, underscore, dot and dash, but no dot or dash in front, so a host cannot look
// like an option. Colons are refused, and IPv6 addresses with them.
bool HostList::isAcceptable(const QString &host)
{
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9._-]*$"));
    return !host.isEmpty() && host.size() <= maximumHostLength && shape.match(host).hasMatch() &&
           !host.contains(QLatin1String(".."));
}

void HostList::append(const QString &host)
{
    // Host names do not depend on case, so the lower-case form finds repeats while the first
    // spelling is kept: after "NAS1", "nas1" is dropped.
    const QString key = host.toLower();
    if (m_seen.contains(key))
        return;
    m_seen.insert(key);
    m_hosts.append(host);
}

void HostList::add(const QStringList &hosts)
{
    for (const QString &host : hosts)
        append(host);
}

// Prepares a refused argument for an error message: cut to 60 characters plus an ellipsis, with
// control characters shown as question marks.
QString HostList::quoted(const QString &argument)
{
    constexpr int shown = 60;
    QString text = argument.size() > shown ? argument.left(shown) + QChar(0x2026) : argument;
    // Nothing an argument holds reaches the terminal raw.
    for (QChar &c : text) {
        // Covers the control codes below 0x20, DEL at 0x7f and the range 0x80 to 0x9f, where some
        // terminals also see the start of an escape sequence.
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u < 0xa0))
            c = QLatin1Char('?');
    }
    return QLatin1Char('"') + text + QLatin1Char('"');
}

bool HostList::addArguments(const QStringList &hosts, QString *error)
{
    // A first pass that only checks; the message counts arguments from 1.
    for (int i = 0; i < hosts.size(); ++i) {
        if (!isAcceptable(hosts.at(i))) {
            *error = tr("host argument %1 (%2) is not a host name or address")
                         .arg(i + 1)
                         .arg(quoted(hosts.at(i)));
            return false;
        }
    }
    add(hosts);
    return true;
}

bool HostList::addFile(const QString &path, QString *error)
{
    const bool standardInput = path == QLatin1String("-");
    const QString name = standardInput ? tr("standard input") : path;
    QFile file(standardInput ? QString() : path);
    const bool opened =
        standardInput ? file.open(stdin, QIODevice::ReadOnly) : file.open(QIODevice::ReadOnly);
    if (!opened) {
        *error = tr("cannot read the host file %1: %2").arg(name, file.errorString());
        return false;
    }
    // Read as a stream: standard input and pipes have no size to ask for.
    const QByteArray content = file.read(maximumFileSize + 1);
    // One byte more than the limit was asked for, so a file of exactly 16 MiB passes and a longer
    // one shows without being read to its end.
    if (content.size() > maximumFileSize) {
        *error = tr("the host file %1 is too large").arg(name);
        return false;
    }
    const QList<QByteArray> lines = content.split('\n');
    QStringList hosts;
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        // A # starts a comment anywhere in the line, also right after a host. The trimming below
        // also takes the carriage return of files with CRLF line ends.
        const int comment = line.indexOf('#');
        if (comment >= 0)
            line.truncate(comment);
        // Blanks around a host are not part of it; blanks inside refuse the line.
        const QByteArray text = line.trimmed();
        if (text.isEmpty())
            continue;
        const QString host = QString::fromUtf8(text);
        if (!isAcceptable(host)) {
            *error = tr("%1, line %2: not a host name or address").arg(name).arg(i + 1);
            return false;
        }
        hosts.append(host);
    }
    add(hosts);
    return true;
}

bool HostList::addSavedList(QString *error)
{
    // Only read: a QSettings that is never changed never writes its file.
    const ScopedSettings settings;
    if (settings.status() != QSettings::NoError) {
        *error = tr("cannot read the device list in %1").arg(settings.fileName());
        return false;
    }
    const QString prefix = QStringLiteral("KVNTree/server/");
    // A missing size counts as 0, so an empty list is no error. The entries are numbered from 1.
    const int count = settings.value(prefix + QStringLiteral("size"), 0).toInt();
    QStringList hosts;
    for (int i = 1; i <= count; ++i) {
        const QString entry = prefix + QString::number(i) + QLatin1Char('/');
        const QString host = settings.value(entry + QStringLiteral("host")).toString().trimmed();
        // Empty entries are skipped, but the numbering in messages still follows the saved list.
        if (host.isEmpty())
            continue;
        if (!isAcceptable(host)) {
            *error = tr("entry %1 of the device list is not a host name or address").arg(i);
            return false;
        }
        hosts.append(host);
        // Passwords are stored under the host as spelled in the list, not under the lower-case key
        // of append(). For a host listed twice in the same spelling, the later password that is
        // not empty counts.
        const QString password = settings.value(entry + QStringLiteral("passwd")).toString();
        if (!password.isEmpty())
            m_savedPasswords.insert(host, password);
    }
    add(hosts);
    return true;
}
