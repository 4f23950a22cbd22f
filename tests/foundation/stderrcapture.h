/*
 * Points the standard error descriptor at a temporary file until text() or the destructor puts the
 * saved duplicate back.
 */
#pragma once

#include <QByteArray>
#include <QTemporaryFile>
#include <cstdio>
#include <unistd.h>

// Redirects the process's standard error into a temporary file while it lives.
class StderrCapture
{
public:
    StderrCapture()
    {
        m_file.open();
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StderrCapture() { restore(); }

    QByteArray text()
    {
        // Ends the capture for good, flushing buffered output into the file before it is read.
        restore();
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    void restore()
    {
        // Negative once restored, so the destructor does nothing after text().
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        m_saved = -1;
    }

    QTemporaryFile m_file;
    int m_saved = -1;
};
