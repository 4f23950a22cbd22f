#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QTemporaryFile;

// The file of a multipart upload, taken in as it arrives. Its first bytes decide how:
// a device image ("KVNI") is only counted, since a device checks its header and size
// and the payload may be a gigabyte; an install image (a "kvninfo" document with driver
// files behind it) is spooled to a temporary file for the device to read afterwards.
class UploadedPart
{
public:
    UploadedPart(const QString &fieldName, const QString &fileName, const QString &spoolDirectory);
    ~UploadedPart();

    void write(const char *data, qsizetype size);
    void finish();

    QString fieldName() const { return m_fieldName; }
    QString fileName() const { return m_fileName; }
    // The file name without the sender's directory (either slash).
    QString baseName() const;
    qint64 size() const { return m_size; }
    QByteArray head() const { return m_head; } // first 128 bytes or fewer
    bool isImage() const;
    // The spooled content of a part that is not an image, or null.
    QTemporaryFile *spool() const { return m_spool.get(); }
    bool spoolFailed() const { return m_spoolFailed; }

    static constexpr qsizetype headSize = 128;
    static constexpr qint64 maxSpoolSize = 512LL * 1024 * 1024;

private:
    void decide();

    QString m_fieldName;
    QString m_fileName;
    QString m_spoolDirectory;
    QByteArray m_head;
    qint64 m_size = 0;
    bool m_decided = false;
    bool m_spoolFailed = false;
    std::unique_ptr<QTemporaryFile> m_spool;
};
