#include "device/multipartfilebody.h"

MultipartFileBody::MultipartFileBody(const QString &fileName, const QByteArray &head,
                                     const QByteArray &tail, QObject *parent)
    : QIODevice(parent), m_file(fileName), m_head(head), m_tail(tail)
{
}

bool MultipartFileBody::open(OpenMode mode)
{
    if (mode != ReadOnly) {
        setErrorString(tr("An upload body can only be read"));
        return false;
    }
    if (!m_file.open(ReadOnly)) {
        setErrorString(m_file.errorString());
        return false;
    }
    m_fileSize = m_file.size();
    m_offset = 0;
    m_cutShort = false;
    return QIODevice::open(mode);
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
    return unread + QIODevice::bytesAvailable();
}

qint64 MultipartFileBody::copySegment(const QByteArray &segment, qint64 segmentStart, char *data,
                                      qint64 maxSize)
{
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
            count = m_file.read(data + total, qMin(maxSize - total, tailStart - m_offset));
            if (count <= 0) {
                m_cutShort = true;
                setErrorString(tr("%1 ended before its %2 bytes were sent")
                                   .arg(m_file.fileName())
                                   .arg(m_fileSize));
                break;
            }
            m_offset += count;
        } else if (m_offset < size()) {
            count = copySegment(m_tail, tailStart, data + total, maxSize - total);
        } else {
            break;
        }
        total += count;
    }
    return total;
}

qint64 MultipartFileBody::writeData(const char *, qint64)
{
    return -1;
}
