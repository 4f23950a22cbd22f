/*
 * Gathers the first 128 bytes of an upload, then decides once whether the content is spooled or
 * only counted. write() takes pieces of whatever size; finish() must follow the last one, as it
 * decides for parts shorter than the head and flushes the spool.
 */
#include "uploadedpart.h"

#include "imageheader.h"

#include <QDir>
#include <QTemporaryFile>
#include <QtEndian>

UploadedPart::UploadedPart(const QString &fieldName, const QString &fileName,
                           const QString &spoolDirectory)
    : m_fieldName(fieldName), m_fileName(fileName), m_spoolDirectory(spoolDirectory)
{
}

UploadedPart::~UploadedPart() = default;

QString UploadedPart::baseName() const
{
    // Without a slash both searches give -1, so the name is kept from position 0.
    const qsizetype cut = qMax(m_fileName.lastIndexOf('/'), m_fileName.lastIndexOf('\\'));
    return m_fileName.mid(cut + 1);
}

bool UploadedPart::isImage() const
{
    return m_head.size() >= 4 &&
           qFromBigEndian<quint32>(m_head.constData()) == ImageHeader::magicValue;
}

void UploadedPart::write(const char *data, qsizetype size)
{
    m_size += size;
    if (!m_decided) {
        // With 100 bytes gathered and a piece of 50, 28 complete the head and 22 go on to the
        // spool.
        const qsizetype take = qMin(size, headSize - m_head.size());
        m_head.append(data, take);
        if (m_head.size() < headSize)
            return;
        decide();
        // The head is already in the spool; write only what came after it.
        data += take;
        size -= take;
    }
    if (m_spool && !m_spoolFailed) {
        if (m_spool->size() + size > maxSpoolSize || m_spool->write(data, size) != size)
            m_spoolFailed = true;
    }
}

void UploadedPart::finish()
{
    if (!m_decided)
        decide();
    if (m_spool && !m_spoolFailed)
        m_spoolFailed = !m_spool->flush();
}

void UploadedPart::decide()
{
    m_decided = true;
    // Leaves m_spool null, so later bytes are only counted.
    if (isImage() || !m_head.trimmed().startsWith('<'))
        return;
    m_spool = std::make_unique<QTemporaryFile>(QDir(m_spoolDirectory).filePath("upload-XXXXXX"));
    if (!m_spool->open() || m_spool->write(m_head) != m_head.size())
        m_spoolFailed = true;
}
