#pragma once

#include "actions/deviceaction.h"

#include <QStringList>

// Starts a backup process on one device, or deletes backup images there, after a
// session login where the device's software needs one: the action of "Create" and
// "Delete" in the backup dialog.
class BackupAction : public DeviceAction
{
    Q_OBJECT
public:
    using DeviceAction::DeviceAction;

    // What the next start sends: a new backup process, or the deletion of these images.
    void setCreate();
    void setDelete(const QStringList &names);

    // "ac=create"; "ac=del" followed by "&img=" and each name, form-encoded so that a name
    // stays one value whatever it holds.
    static QString createForm();
    static QString deleteForm(const QStringList &names);

protected:
    bool sendRequest(const QString &device) override;
    const char *logName() const override { return "BackupDialog"; }
    QString kindHistoryAction() const override;
    QJsonObject historyDetails(const QString &device) const override;

private:
    QString m_form;
    QStringList m_names; // the images a delete names
};
