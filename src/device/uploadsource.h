#pragma once

#include "device/multipartfilebody.h"
#include "device/multipartframing.h"

#include <QString>

// The file of the upload in hand and how it is framed. Each sending reads it afresh as a
// body of its own (MultipartFileBody), never held in memory: an upload that a device
// refuses for want of credentials is sent once more, read again from the file.
class UploadSource
{
public:
    UploadSource() = default;
    ~UploadSource();
    UploadSource(const UploadSource &) = delete;
    UploadSource &operator=(const UploadSource &) = delete;

    // A request starts: an upload of the file (a null name for none) in the field (null:
    // "userfile"), framed as said; a file checked beforehand is sent only as it was checked.
    void begin(const QString &fileName, const QString &field, MultipartFraming::Mode framing,
               const MultipartFileBody::Checked &checked = MultipartFileBody::Checked());
    bool active() const { return !m_fileName.isNull(); }
    QString fileName() const { return m_fileName; }

    // A new body, read from the start of the file; null with *error when it cannot be opened
    // or is no longer what was checked.
    MultipartFileBody *open(QString *error);
    // The body last opened (it outlives its request until the next one opens).
    MultipartFileBody *body() const { return m_body; }
    bool bodyOpen() const;
    // The file ended before the size it had when the body opened.
    bool cutShort() const;
    void closeBody();

    // The upload went once more.
    bool resent() const { return m_resent; }
    void setResent() { m_resent = true; }

private:
    void dropBody();

    QString m_fileName;
    QString m_field;
    MultipartFraming::Mode m_framing = MultipartFraming::FilePart;
    MultipartFileBody::Checked m_checked;
    MultipartFileBody *m_body = nullptr;
    bool m_resent = false;
};
