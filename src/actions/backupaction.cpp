/*
 * Builds the form for creating a backup or deleting images when a setter is called, keeps it in
 * m_form and posts it to the backup address once the base class asks for the request. A setter
 * must therefore run before the start.
 */
#include "actions/backupaction.h"

#include "device/deviceoperations.h"
#include "device/kvnrequest.h"

#include <QJsonArray>
#include <QUrl>

void BackupAction::setCreate()
{
    m_form = createForm();
    m_names.clear();
}

void BackupAction::setDelete(const QStringList &names)
{
    m_form = deleteForm(names);
    m_names = names;
}

QString BackupAction::kindHistoryAction() const
{
    // The kind is read off the form itself: whatever differs from the create form counts as a
    // deletion.
    return QLatin1String(m_form == createForm() ? HistoryEntry::backupCreate
                                                : HistoryEntry::backupDelete);
}

QJsonObject BackupAction::historyDetails(const QString &) const
{
    if (m_names.isEmpty())
        return {};
    return {{QStringLiteral("names"), QJsonArray::fromStringList(m_names)}};
}

QString BackupAction::createForm()
{
    return QStringLiteral("ac=create");
}

QString BackupAction::deleteForm(const QStringList &names)
{
    QString form = QStringLiteral("ac=del");
    // Each name is encoded by itself: "a b" and "c&d" give "ac=del&img=a%20b&img=c%26d".
    for (const QString &name : names)
        form += QLatin1String("&img=") + QString::fromLatin1(QUrl::toPercentEncoding(name));
    return form;
}

bool BackupAction::sendRequest(const QString &device)
{
    return request()->doRequest(device, DeviceOperations::uri(DeviceOperations::backup), m_form);
}
