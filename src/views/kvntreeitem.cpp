#include "views/kvntreeitem.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QRegularExpression>

KVNTreeItem::KVNTreeItem(const QString &host, bool ssl, const QString &password,
                         const QByteArray &cipher, const QHostAddress &address)
    : QTreeWidgetItem(0), host(host), password(password), cipher(cipher), ssl(ssl)
{
    if (looksDotted(host)) {
        setText(1, host);
        return;
    }
    setText(1, QString());
    setText(2, host);
    QHostAddress resolved = address;
    if (resolved.isNull()) {
        const QList<QHostAddress> found = QHostInfo::fromName(host).addresses();
        if (!found.isEmpty())
            resolved = found.first();
    }
    if (!resolved.isNull())
        setText(1, resolved.toString());
}

QVariant KVNTreeItem::data(int column, int role) const
{
    if (role != Qt::ToolTipRole)
        return QTreeWidgetItem::data(column, role);
    if (column == 3 && !icon(3).isNull())
        return QCoreApplication::translate("KVNTree", "A software update is available.");
    return QString();
}

bool KVNTreeItem::looksDotted(const QString &host)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]*$"));
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        if (!digits.match(part).hasMatch())
            return false;
    }
    return true;
}
