/*
 * Presents head, file and tail as one sequential stream. open() checks the file and settles how
 * many of its bytes go out; readData() then picks the segment from m_offset alone, looping so that
 * one call can cross from head to file to tail. Trouble in the file part sets m_cutShort, which
 * ends the stream for readData() and bytesAvailable() alike.
 */
#include "device/multipartfilebody.h"

MultipartFileBody::MultipartFileBody(const QString &fileName, const QByteArray &head,
                                     const QByteArray &tail, QObject *parent)
    : MultipartFileBody(fileName, head, tail, Checked(), parent)
{
}

MultipartFileBody::MultipartFileBody(const QString &fileName, const QByteArray &head,
                                     const QByteArray &tail, const Checked &checked,
                                     QObject *parent)
    : QIODevice(parent), m_file(fileName), m_head(head), m_tail(tail), m_checked(checked)
{
}

bool MultipartFileBody::open(OpenMode mode)
{
    if (mode != ReadOnly) {
        setErrorString(tr("An upload body can only be read"));
        return false;
    }
    m_offset = 0;
    m_cutShort = false;
    m_changed = false;
    if (!m_file.open(ReadOnly)) {
        setErrorString(m_file.errorString());
        return false;
    }
    // A checked size of -1 skips this comparison, and the size is then taken from the file just
    // opened.
    if (m_checked.size >= 0 && !stillAsChecked()) {
        m_changed = true;
        m_file.close();
        setErrorString(tr("%1 has changed since it was checked").arg(m_file.fileName()));
        return false;
    }
    m_fileSize = m_checked.size >= 0 ? m_checked.size : m_file.size();
    // The base class opens last, so every failure above leaves this device closed.
    return QIODevice::open(mode);
}

bool MultipartFileBody::leadingAsChecked(qint64 fileOffset, const char *bytes, qint64 count) const
{
    // Only the overlap with the checked bytes is compared. With 100 leading bytes, 50 bytes read
    // at offset 80 have 20 compared; from offset 100 on nothing is left to compare and the read
    // passes.
    const qint64 checked = qMin<qint64>(count, m_checked.leading.size() - fileOffset);
    return checked <= 0 ||
           memcmp(bytes, m_checked.leading.constData() + fileOffset, size_t(checked)) == 0;
}

bool MultipartFileBody::stillAsChecked()
{
    if (m_file.size() != m_checked.size)
        return false;
    const bool same = m_file.read(m_checked.leading.size()) == m_checked.leading;
    // The comparison moved the file position, so it goes back to 0 for readData(). The seek stands
    // first in the expression to run even when the bytes differ.
    return m_file.seek(0) && same;
}

void MultipartFileBody::close()
{
    m_file.close();
    QIODevice::close();
}

qint64 MultipartFileBody::size() const
{
    return m_head.size() + m_fileSize + m_tail.size();
}

qint64 MultipartFileBody::bytesAvailable() const
{
    // Nothing more once the file ended early: the reader sees the end before the size.
    const qint64 unread = m_cutShort ? 0 : size() - m_offset;
    // The base class adds what sits in its own read buffer: m_offset has already passed those
    // bytes, but the reader has not had them.
    return unread + QIODevice::bytesAvailable();
}

qint64 MultipartFileBody::copySegment(const QByteArray &segment, qint64 segmentStart, char *data,
                                      qint64 maxSize)
{
    // With a head of 100 bytes and 1000 file bytes the tail starts at 1100, so an m_offset of 1105
    // copies from the tail's byte 5.
    const qint64 from = m_offset - segmentStart;
    const qint64 count = qMin<qint64>(maxSize, segment.size() - from);
    memcpy(data, segment.constData() + from, size_t(count));
    m_offset += count;
    return count;
}

qint64 MultipartFileBody::readData(char *data, qint64 maxSize)
{
    qint64 total = 0;
    while (total < maxSize && !m_cutShort) {
        const qint64 fileStart = m_head.size();
        const qint64 tailStart = fileStart + m_fileSize;
        qint64 count = 0;
        if (m_offset < fileStart) {
            count = copySegment(m_head, 0, data + total, maxSize - total);
        } else if (m_offset < tailStart) {
            const qint64 fileOffset = m_offset - fileStart;
            // Stopping at tailStart keeps bytes added to a growing file out of the body.
            const qint64 wanted = qMin(maxSize - total, tailStart - m_offset);
            // Without a tail the file's last bytes end the body, so the signal goes out before
            // they are read.
            if (m_tail.isEmpty() && m_offset + wanted == tailStart)
                announceEnd();
            count = m_file.read(data + total, wanted);
            if (count <= 0) {
                m_cutShort = true;
                setErrorString(tr("%1 ended before its %2 bytes were sent")
                                   .arg(m_file.fileName())
                                   .arg(m_fileSize));
                break;
            }
            // Rewritten since the body opened: what follows is not what was checked.
            if (!leadingAsChecked(fileOffset, data + total, count)) {
                // Leaving before m_offset and total advance keeps the differing bytes out of the
                // returned count; bytes from earlier rounds still go out.
                m_cutShort = true;
                setErrorString(tr("%1 has changed while it was being sent").arg(m_file.fileName()));
                break;
            }
            m_offset += count;
        } else if (m_offset < size()) {
            announceEnd();
            count = copySegment(m_tail, tailStart, data + total, maxSize - total);
        } else {
            break;
        }
        total += count;
    }
    return total;
}

void MultipartFileBody::announceEnd()
{
    // A tail may be taken over several reads, each of which comes through here.
    if (m_endAnnounced)
        return;
    m_endAnnounced = true;
    emit endReached();
}

qint64 MultipartFileBody::writeData(const char *, qint64)
{
    return -1;
}
