#pragma once

#include "actions/deviceaction.h"

#include <QDialog>
#include <QString>

#include <memory>

class KVNRequest;
namespace Ui {
class FileLoader;
}

// The small modal progress dialog of an action on several devices (reboot, software
// installation, queue installation): what is being done, a progress bar, the device in
// hand and a button that cancels. The device work itself is a DeviceAction, which the
// subclass gives the dialog; the dialog follows it through the protected slots below,
// whose defaults suit an action that sends a file to each device, and the subclass
// overrides what it shows otherwise.
//
// The action starts once the owner runs the dialog (after it has filled it in). Every way
// of closing a running action (Cancel, Escape, the window's close button) goes through
// abort(), which stops the action at once: the device in hand and those not yet reached
// get no result.
class ActionDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ActionDialog(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~ActionDialog() override;

    // Closes by itself at the end instead of waiting for the user; with showResult the
    // result text stays for a second first.
    void setAutoClose(bool on) { m_autoClose = on; }
    bool showResult = true;

    // The software version of a device, which decides about its session login.
    void setVersion(const QString &address, const QString &version);

    // Whether a device with this software version needs a session login first.
    static bool requiresSessionLogin(const QString &version);

    DeviceAction *action() const { return m_action; }
    KVNRequest *request() const;
    // How the action ended, in a few words for the status line: its result text, or that
    // it was cancelled; empty while it runs.
    QString outcomeText() const { return m_outcome; }

public slots:
    virtual void start();
    virtual void abort();
    void reject() override;

protected:
    // The action this dialog runs: the dialog takes it as its child and connects its
    // signals and its request's progress to the slots below.
    void setAction(DeviceAction *action);
    // Ends the action and shows its result text: "Done" when the text is empty, nothing
    // in its place when it is a null string and the user closes the dialog.
    void finish(const QString &text);
    // The result text actionFinished() shows; empty (for "Done") by default.
    virtual QString resultText() const;

    Ui::FileLoader *form() const { return m_ui.get(); }

protected slots:
    // The action's request for the device goes out: "device (n/total) ..." under the
    // action, and the bar starts over for its transfer.
    virtual void requestStarted(int index, const QString &device);
    // The bar follows the transfer of the request's body.
    virtual void transferProgress(int done, int total);
    // A session login failed: a warning titled like the dialog names the device.
    virtual void loginFailed(const QString &device);
    // A request goes out again in a moment; nothing shows by default.
    virtual void retrying(const QString &device, int attempt, int attempts, const QString &reason);
    // The device's result; nothing shows by default.
    virtual void deviceDone(const QString &device, DeviceAction::Outcome outcome);
    // Every device has its result: finish() with resultText().
    virtual void actionFinished();

private:
    std::unique_ptr<Ui::FileLoader> m_ui;
    DeviceAction *m_action = nullptr;
    bool m_autoClose = false;
    bool m_finished = false;
    QString m_outcome;
};
