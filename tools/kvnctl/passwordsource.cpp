#include "passwordsource.h"

#include "app/uihooks.h"
#include "device/kvnrequest.h"
#include "hostlist.h"

#include <QCoreApplication>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("PasswordSource", text);
}

// The permission bits of group and others.
constexpr mode_t groupAndOthers = S_IRWXG | S_IRWXO;

void writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written <= 0)
            return;
        done += written;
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
    if (::fstat(file.handle(), &status) != 0 || !S_ISREG(status.st_mode)) {
        *error = tr("the password file %1 is not a regular file").arg(path);
        return false;
    }
    if ((status.st_mode & groupAndOthers) != 0) {
        *error = tr("the password file %1 may be read by others; allow only its owner "
                    "(chmod 600 %1)")
                     .arg(path);
        return false;
    }
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        if (line.endsWith('\r'))
            line.chop(1);
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith('#'))
            continue;
        // The host ends at the first blank; the password is the rest of the line after
        // the blanks that follow it, blanks inside included.
        int end = 0;
        while (end < trimmed.size() && trimmed.at(end) != ' ' && trimmed.at(end) != '\t')
            ++end;
        int start = end;
        while (start < trimmed.size() && (trimmed.at(start) == ' ' || trimmed.at(start) == '\t'))
            ++start;
        const QString host = QString::fromUtf8(trimmed.left(end));
        if (!HostList::isAcceptable(host)) {
            *error = tr("%1, line %2: not a host name or address").arg(path).arg(i + 1);
            return false;
        }
        QString password = QString::fromUtf8(trimmed.mid(start));
        // Not null, also when empty: "admin" without a password is tried too.
        if (password.isNull())
            password = QString::fromLatin1("");
        m_passwords.insert(host.toLower(), password);
    }
    return true;
}

void PasswordSource::addFallback(const QHash<QString, QString> &passwords)
{
    for (auto it = passwords.cbegin(); it != passwords.cend(); ++it) {
        if (!m_passwords.contains(it.key().toLower()))
            m_passwords.insert(it.key().toLower(), it.value());
    }
}

bool PasswordSource::hasPassword(const QString &host) const
{
    return m_passwords.contains(host.toLower());
}

void PasswordSource::apply(const QStringList &hosts) const
{
    for (const QString &host : hosts) {
        const auto it = m_passwords.constFind(host.toLower());
        if (it != m_passwords.cend())
            KVNRequest::setPasswordCache(host, *it);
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
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    writeAll(fd, (title + QLatin1Char('\n') + label + QStringLiteral(": ")).toUtf8());
    termios saved;
    const bool isTerminal = ::tcgetattr(fd, &saved) == 0;
    if (isTerminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    QByteArray typed;
    bool ended = false;
    char c;
    while (true) {
        const ssize_t got = ::read(fd, &c, 1);
        if (got <= 0) {
            ended = true;
            break;
        }
        if (c == '\n')
            break;
        typed.append(c);
    }
    if (isTerminal)
        ::tcsetattr(fd, TCSAFLUSH, &saved);
    writeAll(fd, "\n");
    ::close(fd);
    if (typed.endsWith('\r'))
        typed.chop(1);
    if (ended && typed.isEmpty())
        return false;
    *password = QString::fromUtf8(typed);
    typed.fill('\0');
    return true;
}
