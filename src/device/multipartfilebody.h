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
//
// A file that the caller checked beforehand (a device image whose header was read) is sent
// only as it was checked: the body does not open once the file has another size or begins
// with other bytes, and it sends the checked size however the file grows meanwhile.
class MultipartFileBody : public QIODevice
{
    Q_OBJECT

public:
    // What the file held when it was checked.
    struct Checked
    {
        qint64 size = -1;   // its exact size; -1: not checked, sent as it is when the body opens
        QByteArray leading; // the bytes it began with
    };

    MultipartFileBody(const QString &fileName, const QByteArray &head, const QByteArray &tail,
                      QObject *parent = nullptr);
    MultipartFileBody(const QString &fileName, const QByteArray &head, const QByteArray &tail,
                      const Checked &checked, QObject *parent = nullptr);

    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return true; }
    qint64 size() const override;
    qint64 bytesAvailable() const override;

    // The file ended before the size it had when the body opened, or its checked leading
    // bytes changed while it was read: the body ended there, without its tail.
    bool fileCutShort() const { return m_cutShort; }
    // The body did not open: the file is no longer what was checked.
    bool fileChanged() const { return m_changed; }

signals:
    // The body's last bytes are about to be handed out (once): whoever keeps a record of
    // the upload notes here that the receiver may now get it whole.
    void endReached();

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    qint64 copySegment(const QByteArray &segment, qint64 segmentStart, char *data, qint64 maxSize);
    bool stillAsChecked();
    void announceEnd();
    // Whether bytes read at the file's offset agree with the leading bytes checked.
    bool leadingAsChecked(qint64 fileOffset, const char *bytes, qint64 count) const;

    QFile m_file;
    const QByteArray m_head;
    const QByteArray m_tail;
    const Checked m_checked;
    qint64 m_fileSize = 0; // the file's bytes that go out
    qint64 m_offset = 0;   // into the whole body
    bool m_cutShort = false;
    bool m_changed = false;
    bool m_endAnnounced = false;
};
