/*
 * Turns a recorded upload into a fresh body for each sending. begin() only stores the parameters;
 * open() retires the previous body, then builds and opens a new one from them, so it can be called
 * again for a repeat. The body it returns stays owned by this class.
 */
#include "device/uploadsource.h"

#include "device/multipartfilebody.h"

#include <QCoreApplication>

UploadSource::~UploadSource()
{
    // Deleted at once, not from the event loop, so no reply may still be reading the body.
    delete m_body;
}

void UploadSource::begin(const QString &fileName, const QString &field,
                         MultipartFraming::Mode framing, const MultipartFileBody::Checked &checked)
{
    m_fileName = fileName;
    m_field = field;
    m_framing = framing;
    m_checked = checked;
    m_resent = false;
}

MultipartFileBody *UploadSource::open(QString *error)
{
    dropBody();
    if (m_framing == MultipartFraming::PreparedBody) {
        m_body = new MultipartFileBody(m_fileName, QByteArray(), QByteArray(), m_checked);
    } else {
        // Only a null field gives "userfile"; an empty, non-null one is used as it is.
        const QByteArray field = m_field.isNull() ? QByteArray("userfile") : m_field.toUtf8();
        m_body = new MultipartFileBody(m_fileName,
                                       MultipartFraming::partHead(field, m_fileName.toUtf8()),
                                       MultipartFraming::closing(), m_checked);
    }
    if (!m_body->open(QIODevice::ReadOnly)) {
        // A changed file is no failure to open: the body's own text says what happened.
        *error = m_body->fileChanged()
                     ? m_body->errorString()
                     : QCoreApplication::translate("KVNRequest", "Failed to open %1: %2")
                           .arg(m_fileName, m_body->errorString());
        // The failed body stays in m_body until the next open() or the destructor.
        return nullptr;
    }
    return m_body;
}

bool UploadSource::bodyOpen() const
{
    return m_body && m_body->isOpen();
}

bool UploadSource::cutShort() const
{
    return m_body && m_body->fileCutShort();
}

void UploadSource::closeBody()
{
    if (m_body)
        m_body->close();
}

// A finished reply may still hold the body it read: it goes from the event loop.
void UploadSource::dropBody()
{
    if (m_body)
        m_body->deleteLater();
    // Forgotten at once, so bodyOpen() and cutShort() no longer answer for the retired body.
    m_body = nullptr;
}
