/*
 * Collects host names from several sources into one ordered list without duplicates. A source is
 * checked to its end before add() is called, so a refused one leaves the host list as it was and
 * explains itself in the error text. add() goes through append(), which keeps m_seen and m_hosts
 * in step. Neither of them checks a name, so callers must pass only hosts that isAcceptable()
 * takes.
 */
#include "ctlhosts.h"

#include "base/appsettings.h"
#include "fleet/devicelist.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include <cstdio>

namespace {

// Far more than any list of devices; a larger file is not a host list.
constexpr qint64 maximumFileSize = 16 * 1024 * 1024;

QString tr(const char *text)
{
    return QCoreApplication::translate("CtlHosts", text);
}

} // namespace

// sw-1.lab passes, -v fails on its first character and an IPv6 address on its colons. a..b fits
// the pattern, which is why two dots in a row are tested apart.
bool CtlHosts::isAcceptable(const QString &host)
{
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9._-]*$"));
    return !host.isEmpty() && host.size() <= maximumHostLength && shape.match(host).hasMatch() &&
           !host.contains(QLatin1String(".."));
}

void CtlHosts::append(const QString &host)
{
    // After SW1 a later sw1 is dropped; the first spelling and its place in the order stay.
    const QString key = host.toLower();
    if (m_seen.contains(key))
        return;
    m_seen.insert(key);
    m_hosts.append(host);
}

void CtlHosts::add(const QStringList &hosts)
{
    for (const QString &host : hosts)
        append(host);
}

QString CtlHosts::quoted(const QString &argument)
{
    constexpr int shown = 60;
    QString text = argument.size() > shown ? argument.left(shown) + QChar(0x2026) : argument;
    // Nothing an argument holds reaches the terminal raw.
    for (QChar &c : text) {
        // Covers the control characters below 0x20, DEL and the range 0x80 to 0x9f; each becomes
        // one question mark, so the length stays the same.
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u < 0xa0))
            c = QLatin1Char('?');
    }
    return QLatin1Char('"') + text + QLatin1Char('"');
}

bool CtlHosts::addArguments(const QStringList &hosts, QString *error)
{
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

bool CtlHosts::addFile(const QString &path, QString *error)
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
    // one shows itself without being read to its end.
    if (content.size() > maximumFileSize) {
        *error = tr("the host file %1 is too large").arg(name);
        return false;
    }
    const QList<QByteArray> lines = content.split('\n');
    QStringList hosts;
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        // Cut before trimming, so "sw1 # lab" becomes "sw1" and a line holding only a comment
        // becomes empty. The trimming also takes off the carriage return that a CRLF file leaves.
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

bool CtlHosts::addSavedList(QString *error)
{
    return addSaved(nullptr, error);
}

bool CtlHosts::addSavedGroups(const QStringList &groups, QString *error)
{
    return addSaved(&groups, error);
}

bool CtlHosts::addSaved(const QStringList *groups, QString *error)
{
    // Only read: a QSettings that is never changed never writes its file.
    ScopedSettings settings;
    if (settings.status() != QSettings::NoError) {
        *error = tr("cannot read the device list in %1").arg(settings.fileName());
        return false;
    }
    const DeviceList::Groups saved = DeviceList::readGroups(settings);
    // Without groups the loop runs over an empty list, and no entry is left out for its group.
    for (const QString &group : groups ? *groups : QStringList()) {
        if (saved.names.contains(group))
            continue;
        QStringList known;
        for (const QString &name : saved.names)
            known << quoted(name);
        *error = known.isEmpty()
                     ? tr("unknown group %1: the device list has no groups").arg(quoted(group))
                     : tr("unknown group %1; the groups are %2")
                           .arg(quoted(group), known.join(QStringLiteral(", ")));
        return false;
    }
    const QList<DeviceList::Entry> entries = DeviceList::read(settings);
    QStringList hosts;
    for (int i = 0; i < entries.size(); ++i) {
        const QString host = entries.at(i).host.trimmed();
        // Entries outside the wanted groups are skipped before the check, so a bad name in another
        // group does not refuse the command. The number in the message below counts the skipped
        // entries too.
        if (host.isEmpty() || (groups && !groups->contains(saved.groupOf.value(host))))
            continue;
        if (!isAcceptable(host)) {
            *error = tr("entry %1 of the device list is not a host name or address").arg(i + 1);
            return false;
        }
        hosts.append(host);
        if (!entries.at(i).password.isEmpty())
            m_savedPasswords.insert(host, entries.at(i).password);
    }
    add(hosts);
    return true;
}
