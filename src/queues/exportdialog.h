#pragma once

#include "actions/actiondialog.h"
#include "actions/deviceaction.h"
#include "queues/queueimagefile.h"

#include <QStringList>

class QueueExport;

// Installs the chosen queues and drivers on several devices: builds the install image once
// from the local database, then sends it to each device in turn (a QueueExport), logging in
// first where that device's software needs it. Reports each device with installDone().
class ExportDialog : public ActionDialog
{
    Q_OBJECT
public:
    enum State { None, Create, Login, Transmit, Done };
    Q_ENUM(State)

    explicit ExportDialog(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~ExportDialog() override;

    void setTargets(const QStringList &addresses, const QStringList &keys);
    State state() const { return m_state; }
    QueueExport *exportAction() const { return m_export; }
    // The image once built; it is removed with the dialog.
    QString imagePath() const { return m_image.path(); }
    bool hasError() const { return m_error; }

signals:
    void installDone(const QString &address, bool error);

public slots:
    void start() override;
    void abort() override;

protected slots:
    void setState(int state);
    void requestStarted(int index, const QString &address) override;
    // When the whole image is out, the device is waited for.
    void transferProgress(int done, int total) override;
    void deviceDone(const QString &address, DeviceAction::Outcome outcome) override;
    void actionFinished() override;

private:
    void failBeforeSending(const QString &reason);

    QueueExport *m_export;
    QueueImageFile m_image;
    QStringList m_keys;
    State m_state = None;
    bool m_error = false;
    bool m_aborted = false;
};
