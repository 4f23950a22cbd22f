#pragma once

#include "actions/softwareimage.h"

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class QTemporaryFile;

// The request body of an image upload in the current protocol, built once into a temporary
// file so that every device gets the same file streamed from disk: one multipart part
// (MultipartFraming) of the field "binfile" named after the body file, which holds the
// image: its 128 header bytes and the payload size that was validated.
//
// The image is copied block by block with the event loop running between blocks, so that
// a window stays responsive and can cancel; it is never held in memory whole. An image
// that no longer is what was validated (another header, another size, cut short while it
// is read) is refused rather than sent. Every write is checked. The file is removed when
// the body is cancelled, fails or is destroyed.
class UploadBody : public QObject
{
    Q_OBJECT
public:
    // One block per turn of the event loop. A megabyte takes well under a millisecond to
    // copy from the page cache and a few tens of milliseconds from a slow disk, so the
    // window never waits long; far smaller blocks make the copy pay the event loop's
    // round and a pair of system calls every few kilobytes (the 2048 bytes of old ran at
    // a fraction of disk speed).
    static constexpr qint64 BlockSize = 1024 * 1024;

    explicit UploadBody(QObject *parent = nullptr);
    ~UploadBody() override;

    // Starts building from a validated image; the result comes with finished(), from the
    // event loop, never from inside this call.
    void start(const SoftwareImage &image);
    // Stops building and removes the file; nothing is reported afterwards.
    void cancel();

    bool isRunning() const { return m_timer.isActive(); }
    // The complete body file, or empty before it is complete.
    QString path() const { return m_complete ? m_path : QString(); }
    qint64 size() const { return m_complete ? m_size : 0; }
    // Why the body could not be built: the file concerned and the system's reason.
    QString errorString() const { return m_error; }

signals:
    void progress(qint64 done, qint64 total);
    void finished(bool ok);

private:
    void begin();
    void copyBlock();
    bool checkImage();
    bool writeAll(const char *data, qint64 size);
    void fail(const QString &error);
    void discard();

    SoftwareImage m_image;
    std::unique_ptr<QTemporaryFile> m_body;
    QFile m_source;
    QTimer m_timer;
    QByteArray m_buffer;
    QString m_path;
    QString m_error;
    qint64 m_left = 0; // payload bytes still to copy
    qint64 m_size = 0;
    bool m_complete = false;
};
