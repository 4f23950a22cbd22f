#include "hostlist.h"

#include "app/appsettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

namespace {

// Far more than any list of devices; a larger file is not a host list.
constexpr qint64 maximumFileSize = 16 * 1024 * 1024;

QString tr(const char *text)
{
    return QCoreApplication::translate("HostList", text);
}

} // namespace

bool HostList::isAcceptable(const QString &host)
{
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9._-]*$"));
    return !host.isEmpty() && host.size() <= maximumHostLength && shape.match(host).hasMatch() &&
           !host.contains(QLatin1String(".."));
}

void HostList::append(const QString &host)
{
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

bool HostList::addArguments(const QStringList &hosts, QString *error)
{
    for (int i = 0; i < hosts.size(); ++i) {
        if (!isAcceptable(hosts.at(i))) {
            *error = tr("host argument %1 is not a host name or address").arg(i + 1);
            return false;
        }
    }
    add(hosts);
    return true;
}

bool HostList::addFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = tr("cannot read the host file %1: %2").arg(path, file.errorString());
        return false;
    }
    if (file.size() > maximumFileSize) {
        *error = tr("the host file %1 is too large").arg(path);
        return false;
    }
    const QList<QByteArray> lines = file.readAll().split('\n');
    QStringList hosts;
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        const int comment = line.indexOf('#');
        if (comment >= 0)
            line.truncate(comment);
        // Blanks around a host are not part of it; blanks inside refuse the line.
        const QByteArray text = line.trimmed();
        if (text.isEmpty())
            continue;
        const QString host = QString::fromUtf8(text);
        if (!isAcceptable(host)) {
            *error = tr("%1, line %2: not a host name or address").arg(path).arg(i + 1);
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
    const int count = settings.value(prefix + QStringLiteral("size"), 0).toInt();
    QStringList hosts;
    for (int i = 1; i <= count; ++i) {
        const QString entry = prefix + QString::number(i) + QLatin1Char('/');
        const QString host = settings.value(entry + QStringLiteral("host")).toString().trimmed();
        if (host.isEmpty())
            continue;
        if (!isAcceptable(host)) {
            *error = tr("entry %1 of the device list is not a host name or address").arg(i);
            return false;
        }
        hosts.append(host);
        const QString password = settings.value(entry + QStringLiteral("passwd")).toString();
        if (!password.isEmpty())
            m_savedPasswords.insert(host, password);
    }
    add(hosts);
    return true;
}
