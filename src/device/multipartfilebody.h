#pragma once

#include <QByteArray>
#include <QFile>
#include <QIODevice>

// An upload body read from its file as it is sent: a head, the file's bytes, a tail. For a
// plain file the head and tail make it one part of a multipart/form-data body; a body
// prepared whole goes with neither. A device image of hundreds of megabytes is never held in
// memory, however many devices it goes to at once.
//
// It reads as a stream: the HTTP client cannot rewind it, so a connection that breaks during
// the upload fails the request instead of being resent behind the caller's back (the caller
// decides about sending again, and says so). Its size is fixed when it opens, as the
// Content-Length that goes out first (Qt's upload path asks for the size three times for
// every 16 KiB, so it is not asked of the file system); a file that ends before that size
// ends the body at once, without its tail, so that no device takes a shortened image whole.
class MultipartFileBody : public QIODevice
{
    Q_OBJECT

public:
    MultipartFileBody(const QString &fileName, const QByteArray &head, const QByteArray &tail,
                      QObject *parent = nullptr);

    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return true; }
    qint64 size() const override;
    qint64 bytesAvailable() const override;

    // The file ended before the size it had when the body opened.
    bool fileCutShort() const { return m_cutShort; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    qint64 copySegment(const QByteArray &segment, qint64 segmentStart, char *data, qint64 maxSize);

    QFile m_file;
    const QByteArray m_head;
    const QByteArray m_tail;
    qint64 m_fileSize = 0;
    qint64 m_offset = 0; // into the whole body
    bool m_cutShort = false;
};
