/*
 * Carries a Unix signal into the Qt event loop through a pipe. noteSignal() records the first
 * signal and writes a byte; the notifier on the read end then calls wake(), which emits arrived()
 * in ordinary code, where anything may be called. The state is static because a signal handler
 * gets no object, so one CtlSignals at a time can be in use.
 */
#include "ctlsignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t s_received = 0;
int s_wakePipe[2] = {-1, -1};

constexpr int handledSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void noteSignal(int signal)
{
    // The handler can interrupt code between a failed call and its look at errno, so write() must
    // not leave its own value there.
    const int savedErrno = errno;
    if (s_received == 0)
        s_received = signal;
    const char byte = 1;
    // Non-blocking: a full pipe already wakes the loop.
    [[maybe_unused]] const ssize_t written = ::write(s_wakePipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

CtlSignals::CtlSignals(QObject *parent) : QObject(parent)
{
    // Without the pipe no handler is installed, and the signals keep the action they had.
    if (::pipe2(s_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(s_wakePipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &CtlSignals::wake);
    struct sigaction action = {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a blocked read ends with EINTR
    for (const int signal : handledSignals)
        ::sigaction(signal, &action, nullptr);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

CtlSignals::~CtlSignals()
{
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    // The default actions come back before the pipe closes, so that noteSignal() cannot write to a
    // closed or reused descriptor.
    for (const int signal : handledSignals)
        ::sigaction(signal, &standard, nullptr);
    m_notifier.reset();
    for (int &fd : s_wakePipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

int CtlSignals::received()
{
    return s_received;
}

int CtlSignals::wakeDescriptor()
{
    return s_wakePipe[0];
}

QString CtlSignals::name(int signal)
{
    switch (signal) {
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("signal %1").arg(signal);
    }
}

void CtlSignals::wake()
{
    char bytes[16];
    // Empties the pipe until read() finds nothing more; bytes left in it would activate the
    // notifier again.
    while (::read(s_wakePipe[0], bytes, sizeof bytes) > 0) {
    }
    if (m_reported || s_received == 0)
        return;
    m_reported = true;
    emit arrived(s_received);
}
