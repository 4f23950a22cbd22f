#include "actions/backupaction.h"

#include "device/deviceoperations.h"
#include "device/kvnrequest.h"

#include <QUrl>

void BackupAction::setCreate()
{
    m_form = createForm();
}

void BackupAction::setDelete(const QStringList &names)
{
    m_form = deleteForm(names);
}

QString BackupAction::createForm()
{
    return QStringLiteral("ac=create");
}

QString BackupAction::deleteForm(const QStringList &names)
{
    QString form = QStringLiteral("ac=del");
    for (const QString &name : names)
        form += QLatin1String("&img=") + QString::fromLatin1(QUrl::toPercentEncoding(name));
    return form;
}

bool BackupAction::sendRequest(const QString &device)
{
    return request()->doRequest(device, DeviceOperations::uri(DeviceOperations::backup), m_form);
}
