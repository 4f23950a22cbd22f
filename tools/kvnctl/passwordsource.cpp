#include "passwordsource.h"

#include "base/uihooks.h"
#include "ctlsignals.h"
#include "device/kvnrequest.h"
#include "ctlhosts.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

const QString PasswordSource::anyHost = QStringLiteral("*");

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("PasswordSource", text);
}

// The permission bits of group and others.
constexpr mode_t groupAndOthers = S_IRWXG | S_IRWXO;
// Far more than any fleet's passwords; a larger file is not a password file.
constexpr qint64 maximumFileSize = 16 * 1024 * 1024;

void writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        done += written;
    }
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Echo off on the terminal for as long as the object lives: every way out of the prompt,
// a signal's included, gives the terminal back as it was.
class QuietTerminal
{
public:
    explicit QuietTerminal(int fd) : m_fd(fd)
    {
        m_active = ::tcgetattr(fd, &m_saved) == 0;
        if (!m_active)
            return;
        termios quiet = m_saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    ~QuietTerminal()
    {
        if (m_active)
            ::tcsetattr(m_fd, TCSAFLUSH, &m_saved);
    }
    QuietTerminal(const QuietTerminal &) = delete;
    QuietTerminal &operator=(const QuietTerminal &) = delete;

private:
    int m_fd;
    termios m_saved{};
    bool m_active = false;
};

// Waits for the terminal, or for a signal that ends the run (also one that came just
// before the wait: its wake-up stays readable); false for the signal.
bool waitForTerminal(int fd)
{
    while (CtlSignals::received() == 0) {
        pollfd watched[2] = {{fd, POLLIN, 0}, {CtlSignals::wakeDescriptor(), POLLIN, 0}};
        const int ready = ::poll(watched, watched[1].fd >= 0 ? 2 : 1, -1);
        if (ready < 0 && errno != EINTR)
            return true; // the read tells what is wrong
        if (ready > 0 && watched[0].revents != 0)
            return true;
    }
    return false;
}

// Reads a line from the terminal; false on end of input, a read error, or a signal that
// ends the run.
bool readLine(int fd, QByteArray *typed)
{
    char c;
    while (true) {
        if (!waitForTerminal(fd))
            return false;
        const ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return !typed->isEmpty();
        if (c == '\n')
            return true;
        typed->append(c);
    }
}

} // namespace

bool PasswordSource::loadFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = tr("cannot read the password file %1: %2").arg(path, file.errorString());
        return false;
    }
    // Checked on the open file: a file swapped after the check cannot slip through.
    struct stat status;
    const bool known = ::fstat(file.handle(), &status) == 0;
    const bool pipe = known && S_ISFIFO(status.st_mode);
    if (!known || (!S_ISREG(status.st_mode) && !pipe)) {
        *error = tr("the password file %1 is neither a regular file nor a pipe").arg(path);
        return false;
    }
    if (pipe && status.st_uid != ::geteuid()) {
        *error = tr("the password pipe %1 belongs to another user").arg(path);
        return false;
    }
    if ((status.st_mode & groupAndOthers) != 0) {
        *error = tr("the password file %1 may be read by others; allow only its owner "
                    "(chmod 600 %1)")
                     .arg(path);
        return false;
    }
    const QByteArray content = file.read(maximumFileSize + 1);
    if (content.size() > maximumFileSize) {
        *error = tr("the password file %1 is too large").arg(path);
        return false;
    }
    return readLines(path, content, error);
}

bool PasswordSource::readLines(const QString &path, const QByteArray &content, QString *error)
{
    const QList<QByteArray> lines = content.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        if (line.endsWith('\r'))
            line.chop(1);
        int start = 0;
        while (start < line.size() && isBlank(line.at(start)))
            ++start;
        if (start == line.size() || line.at(start) == '#')
            continue;
        int end = start;
        while (end < line.size() && !isBlank(line.at(end)))
            ++end;
        const QString host = QString::fromUtf8(line.mid(start, end - start));
        if (host != anyHost && !CtlHosts::isAcceptable(host)) {
            *error = tr("%1, line %2: not a host name or address").arg(path).arg(i + 1);
            return false;
        }
        // One blank or tab ends the host; all behind it is the password, as typed.
        // Not null, also when empty: "admin" without a password is tried too.
        QString password = QString::fromUtf8(line.mid(end + 1));
        if (password.isNull())
            password = QString::fromLatin1("");
        m_passwords.insert(host.toLower(), password);
    }
    return true;
}

void PasswordSource::addFallback(const QHash<QString, QString> &passwords)
{
    for (auto it = passwords.cbegin(); it != passwords.cend(); ++it)
        m_fallback.insert(it.key().toLower(), it.value());
}

QString PasswordSource::passwordFor(const QString &host) const
{
    const QString key = host.toLower();
    if (const auto own = m_passwords.constFind(key); own != m_passwords.cend())
        return *own;
    if (const auto any = m_passwords.constFind(anyHost); any != m_passwords.cend())
        return *any;
    return m_fallback.value(key);
}

void PasswordSource::apply(const QStringList &hosts) const
{
    for (const QString &host : hosts) {
        const QString password = passwordFor(host);
        if (!password.isNull())
            KVNRequest::setPasswordCache(host, password);
    }
}

void PasswordSource::installPrompt()
{
    UiHooks::setPasswordPrompt(
        [](QWidget *, const QString &title, const QString &label, QString *password) {
            return askOnTerminal(title, label, password);
        });
}

bool PasswordSource::askOnTerminal(const QString &title, const QString &label, QString *password)
{
    if (CtlSignals::received() != 0)
        return false;
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    QByteArray typed;
    bool entered = false;
    {
        // Quiet before the prompt shows: nothing typed after it may be echoed.
        const QuietTerminal quiet(fd);
        // The box's title and text, then a short prompt of a terminal's own.
        writeAll(fd, (title + QLatin1Char('\n') + label + QLatin1Char('\n') + tr("Password") +
                      QStringLiteral(": "))
                         .toUtf8());
        entered = readLine(fd, &typed);
    }
    writeAll(fd, "\n");
    ::close(fd);
    if (typed.endsWith('\r'))
        typed.chop(1);
    if (entered)
        *password = QString::fromUtf8(typed);
    typed.fill('\0');
    return entered;
}
