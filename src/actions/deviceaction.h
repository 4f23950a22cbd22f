#pragma once

#include "records/historyentry.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

class KVNRequest;

// The device work of an action on a list of devices, one device after another with one
// request object: log in first where the device's software asks for a session, send the
// action's request, read its result and count it. It needs no widgets: the action
// dialogs show what it does, and command-line tools run it without a display.
//
// Every request ends in exactly one call of exactly one handler. abort() cuts the
// request object off entirely: after it, nothing is reported and nothing more is sent.
//
// A session login that the device refuses (a wrong password, which the request engine
// then forgets) is tried again, so that the user is asked for the password once more and
// can cancel; any other failure of the login fails the device once, and the action goes
// on with the next one.
//
// An action may take several requests per device (requestsPerDevice()); the device is done
// when its last one has succeeded or any one has failed. A request that failed in transport
// (refused, reset, timed out) before it had gone out whole may be sent again
// (setRetries()); a device's own answer, and a request the device may already be acting
// on, never are.
//
// Every device the action reaches leaves one row in the device history (DeviceHistory) once
// its outcome is known, timed from the start of its work (its login, if any); a device in
// hand when the action is aborted leaves a cancelled row.
class DeviceAction : public QObject
{
    Q_OBJECT
public:
    enum Outcome {
        Succeeded,      // the action's request went through
        RequestFailed,  // the action's request failed (request()->errorText() says why)
        LoginFailed,    // the session login failed for another reason than the password
        NotLoggedIn,    // the login could not be started (the password prompt was cancelled)
    };
    Q_ENUM(Outcome)

    explicit DeviceAction(QObject *parent = nullptr);
    ~DeviceAction() override;

    // The devices in the order they are handled, and the software version of each (a
    // device without one is never logged in).
    void setDevices(const QStringList &devices);
    void setVersion(const QString &device, const QString &version);
    QStringList devices() const { return m_devices; }
    QString version(const QString &device) const { return m_versions.value(device); }

    int total() const { return int(m_devices.size()); }
    // The device in hand, which is also the number of devices finished.
    int current() const { return m_current; }
    int errors() const { return m_errors; }
    // Which of the device's requests is in hand (0 for the first).
    int step() const { return m_step; }
    bool isRunning() const { return m_running; }
    bool isAborted() const { return m_aborted; }
    KVNRequest *request() const { return m_request; }

    // Whether a device with this software version needs a session login before an
    // action request: major 15 or 16 with minor 2 or more.
    static bool requiresSessionLogin(const QString &version);

    // Transport failures are tried again up to count times, delayMs apart (none by default).
    void setRetries(int count, int delayMs);
    int retries() const { return m_retries; }
    int retryDelay() const { return m_retryTimer.interval(); }

    // The history key of the action's rows: its kind's own unless set (the update wizard's
    // installations are "update wizard"); an empty key leaves no rows.
    void setHistoryAction(const QString &action) { m_historyAction = action; }
    QString historyAction() const;
    // The staged installation the action belongs to, for its rows; 0 for none.
    void setHistoryRollout(qint64 rollout) { m_historyRollout = rollout; }
    // Whether the action writes each device's row itself (the default). An owner that
    // learns the outcome only later (an installation that waits for the new version)
    // turns it off and writes historyEntry() with the outcome it found.
    void setWritesHistory(bool writes) { m_writesHistory = writes; }
    // The device's row so far: device, action, details, and the time since its start.
    HistoryEntry historyEntry(const QString &device) const;
    // Writes a failed row for a device that nothing was sent to (its summary failed, the
    // image changed before it went out): the action did not happen, and why.
    void recordUnreached(const QString &device, const QString &error) const;

public slots:
    void start();
    void abort();

signals:
    // The action's request for the device goes out now (after its login, if any).
    void requestStarted(int index, const QString &device);
    // A session login failed; it is tried again when the device refused the password.
    void loginFailed(const QString &device);
    // A request failed in transport and goes out again in a moment (attempt of attempts).
    void retrying(const QString &device, int attempt, int attempts, const QString &reason);
    // The device's result; emitted once for every device that was reached.
    void deviceDone(const QString &device, DeviceAction::Outcome outcome);
    // Every device has its result.
    void finished();

protected:
    // Starts the action's request for the device on request(); false when nothing could
    // be sent (the request then reports nothing).
    // step() says which of the device's requests it is.
    virtual bool sendRequest(const QString &device) = 0;
    virtual int requestsPerDevice() const { return 1; }
    // Whether a failed request may go out again: by default when it failed in transport
    // in a way that leaves the device idle (KVNRequest::failedInTransport()).
    virtual bool mayRetry(const QString &device) const;
    // Whether the device needs a session login before its request.
    virtual bool needsLogin(const QString &device) const;
    // The name debug lines carry.
    virtual const char *logName() const { return "DeviceAction"; }
    // The kind's history key ("reboot"); none by default.
    virtual QString kindHistoryAction() const { return QString(); }
    // What the device's row says about the action (image, names), never a password.
    virtual QJsonObject historyDetails(const QString &device) const;

private slots:
    void doRequest();
    void retry();

private:
    void requestDone(bool error);
    void loginDone(bool error);
    void send(const QString &device);
    void finishDevice(Outcome outcome);
    void writeHistory(const QString &device, const QString &outcome, const QString &error) const;

    QStringList m_devices;
    QHash<QString, QString> m_versions;
    int m_current = 0;
    int m_errors = 0;
    int m_step = 0;    // the device's request in hand
    int m_attempt = 0; // retries of that request so far
    int m_retries = 0;
    QTimer m_retryTimer;
    bool m_loggedIn = false; // the device in hand has its session
    bool m_running = false;
    bool m_aborted = false;
    KVNRequest *m_request;
    QElapsedTimer m_deviceTimer; // since the start of the device in hand
    int m_timedDevice = -1;      // the device m_deviceTimer is for
    QString m_historyAction;
    qint64 m_historyRollout = 0;
    bool m_writesHistory = true;
};
