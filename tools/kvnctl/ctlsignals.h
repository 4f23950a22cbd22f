#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

// The signals that end a kvnctl run early: SIGINT (Ctrl-C), SIGTERM and SIGHUP. The
// handler only notes the signal and wakes the event loop, which then stops the command
// in order: nothing more is sent, temporary files go, the rows that finished are printed,
// and the process exits with 128 + the signal (130 for SIGINT).
//
// The handlers are installed without SA_RESTART, so that a blocking read (the password
// prompt on the terminal) returns at once with EINTR and can restore the terminal.
// SIGPIPE is ignored: a closed pipe on standard output is a failed write, reported as one.
class CtlSignals : public QObject
{
    Q_OBJECT
public:
    explicit CtlSignals(QObject *parent = nullptr);
    ~CtlSignals() override;

    // The signal that arrived first, or 0; safe to ask at any time, also from code that
    // blocks the event loop.
    static int received();
    // Becomes readable when a signal arrives, and stays so until the event loop has
    // seen it: code that blocks waits on it beside its own descriptor; -1 before an
    // object exists.
    static int wakeDescriptor();
    static QString name(int signal);

signals:
    // From the event loop, once, for the first signal.
    void arrived(int signal);

private:
    void wake();

    std::unique_ptr<QSocketNotifier> m_notifier; // watches the pipe, so goes before it closes
    bool m_reported = false;
};
