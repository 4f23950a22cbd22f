#pragma once

#include <QByteArray>
#include <QString>

// kvnctl's standard output, written through one place so that no failed write goes
// unnoticed: a full disk, a closed pipe or a broken terminal ends the run with "cannot
// write standard output: REASON" and exit status 1, as jq and curl do. After the first
// failure nothing more is written.
class StandardOutput
{
public:
    // Writes and flushes the bytes; false once a write or a flush has failed.
    static bool write(const QByteArray &bytes);
    // Flushes and closes standard output at the end of the run: a file system may only
    // report that the data did not fit when the file is closed.
    static bool close();
    static bool failed() { return !s_reason.isEmpty(); }
    // The system's reason for the first failure ("No space left on device").
    static QString reason() { return s_reason; }
    // The line kvnctl prints on standard error for the failure.
    static QString failureMessage();

private:
    static bool noteFailure(int error);

    static QString s_reason;
};
