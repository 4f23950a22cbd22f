/*
 * Writes through stdio and keeps the text of the first failure in s_reason, which doubles as the
 * flag that makes write() and close() give up early.
 */
#include "standardoutput.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <cstring>

QString StandardOutput::s_reason;

bool StandardOutput::noteFailure(int error)
{
    // An error number of 0 becomes EIO, so that a failure always has a text to report.
    if (s_reason.isEmpty())
        s_reason = QString::fromLocal8Bit(std::strerror(error != 0 ? error : EIO));
    return false;
}

bool StandardOutput::write(const QByteArray &bytes)
{
    if (failed())
        return false;
    // Cleared first: an older error must not pass for this one's reason.
    errno = 0;
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size()))
        return noteFailure(errno);
    if (std::fflush(stdout) != 0)
        return noteFailure(errno);
    return true;
}

bool StandardOutput::close()
{
    if (failed())
        return false;
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0)
        return noteFailure(errno);
    if (std::fclose(stdout) != 0)
        return noteFailure(errno);
    return true;
}

QString StandardOutput::failureMessage()
{
    return QCoreApplication::translate("StandardOutput", "cannot write standard output: %1")
        .arg(s_reason);
}
