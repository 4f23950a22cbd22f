/*
 * Builds the upload file in steps driven by one zero-interval timer, whose timeout is connected
 * first to begin() and then to copyBlock(). begin() creates the body file, checks the image and
 * writes the part head and the image header; copyBlock() moves the payload one block per timeout
 * and finally writes the closing bytes. Any failure goes through fail(), which drops all state
 * before it emits finished(false). path() and size() give nothing until m_complete is set at the
 * very end.
 */
#include "actions/uploadbody.h"

#include "base/debuglog.h"
#include "device/multipartframing.h"

#include <QDir>
#include <QTemporaryFile>

UploadBody::UploadBody(QObject *parent) : QObject(parent)
{
    // Single shot with no delay: each timeout comes on a return to the event loop, and a step that
    // wants another must start the timer again.
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
}

UploadBody::~UploadBody()
{
    discard();
}

void UploadBody::start(const SoftwareImage &image)
{
    // A build still under way is dropped first, its file included, so start() can be called at any
    // time.
    discard();
    m_image = image;
    m_error.clear();
    // A build stopped half way leaves the timer connected to begin() or copyBlock(); without this
    // the old slot would run as well.
    m_timer.disconnect(this);
    connect(&m_timer, &QTimer::timeout, this, &UploadBody::begin);
    m_timer.start();
}

void UploadBody::cancel()
{
    discard();
}

void UploadBody::discard()
{
    m_timer.stop();
    m_source.close();
    m_complete = false;
    m_size = 0;
    m_buffer = QByteArray();
    if (m_body) {
        m_body->remove();
        m_body.reset();
    }
    m_path.clear();
}

void UploadBody::fail(const QString &error)
{
    debugLog(0, "<13>upload body: %s\n", qPrintable(error));
    // Clears before emitting, so that a receiver of finished() sees a stopped, empty body and may
    // call start() again. discard() leaves m_error alone.
    discard();
    m_error = error;
    emit finished(false);
}

void UploadBody::begin()
{
    m_timer.disconnect(this);
    if (!m_image.valid()) {
        fail(tr("The image %1 is not valid").arg(m_image.path()));
        return;
    }
    m_body =
        std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/kvnupload.XXXXXX"));
    // Unbuffered: a full disk shows at the write that hits it, not at some later flush.
    if (!m_body->open()) {
        fail(tr("Cannot create the upload file %1: %2")
                 .arg(m_body->fileTemplate(), m_body->errorString()));
        return;
    }
    m_path = m_body->fileName();
    m_body->close();
    // QTemporaryFile's open() with a mode is protected, so the call goes through the base class
    // pointer.
    QFile *body = m_body.get(); // reopened by name: the file stays where it was made
    if (!body->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        fail(tr("Cannot open the upload file %1: %2").arg(m_path, m_body->errorString()));
        return;
    }
    m_source.setFileName(m_image.path());
    if (!m_source.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        fail(tr("Cannot open the image %1: %2").arg(m_image.path(), m_source.errorString()));
        return;
    }
    if (!checkImage())
        return;

    const QByteArray head = MultipartFraming::partHead("binfile", m_path.toLatin1());
    // checkImage() has read the header from this same handle and left it at byte 128; the copy
    // must begin at byte 0.
    m_source.seek(0);
    QByteArray header(SoftwareImage::HeaderSize, Qt::Uninitialized);
    if (m_source.read(header.data(), header.size()) != header.size()) {
        fail(tr("Cannot read the image %1: %2").arg(m_image.path(), m_source.errorString()));
        return;
    }
    if (!writeAll(head.constData(), head.size()) || !writeAll(header.constData(), header.size()))
        return;
    // The header is already written, so only the payload is left to count down.
    m_left = qint64(m_image.payloadSize());
    m_buffer.resize(BlockSize);
    connect(&m_timer, &QTimer::timeout, this, &UploadBody::copyBlock);
    m_timer.start();
}

// The image must still be what was validated: the same header and the same size.
bool UploadBody::checkImage()
{
    // Tests both the handle that will be copied from and a fresh load by path. The size must add
    // up exactly: a payload of 1000 bytes needs a file of 1128. On a mismatch fail() has already
    // reported when this returns false.
    QByteArray header(SoftwareImage::HeaderSize, Qt::Uninitialized);
    const qint64 read = m_source.read(header.data(), header.size());
    SoftwareImage now;
    now.load(m_image.path());
    const bool same =
        read == header.size() && now.valid() && now.payloadSize() == m_image.payloadSize() &&
        now.typeText() == m_image.typeText() && now.versionText() == m_image.versionText() &&
        m_source.size() == SoftwareImage::HeaderSize + qint64(m_image.payloadSize());
    if (!same)
        fail(tr("The image %1 has changed since it was chosen").arg(m_image.path()));
    return same;
}

void UploadBody::copyBlock()
{
    // The last block is whatever remains: a payload of 2500000 bytes goes as 1048576, 1048576 and
    // 402848. An empty payload skips straight to the closing bytes and emits no progress.
    const qint64 want = qMin<qint64>(m_left, m_buffer.size());
    if (want > 0) {
        const qint64 read = m_source.read(m_buffer.data(), want);
        if (read != want) {
            // Cut since it was chosen: the device would get a short image.
            fail(
                read < 0
                    ? tr("Cannot read the image %1: %2").arg(m_image.path(), m_source.errorString())
                    : tr("The image %1 has changed since it was chosen").arg(m_image.path()));
            return;
        }
        if (!writeAll(m_buffer.constData(), read))
            return;
        m_left -= read;
        const qint64 total = SoftwareImage::HeaderSize + qint64(m_image.payloadSize());
        // The header counts as done from the start: in that example the first signal says 1048704
        // of 2500128.
        emit progress(total - m_left, total);
        if (m_left > 0) {
            m_timer.start();
            return;
        }
    }
    m_source.close();
    m_buffer = QByteArray();
    const QByteArray closing = MultipartFraming::closing();
    if (!writeAll(closing.constData(), closing.size()))
        return;
    m_size = m_body->size();
    m_body->close();
    // Checked after close() because some file systems report a failed write only then.
    if (m_body->error() != QFileDevice::NoError) {
        fail(tr("Cannot write the upload file %1: %2").arg(m_path, m_body->errorString()));
        return;
    }
    m_timer.disconnect(this);
    // Set before finished(true), since receivers get the file's name and size from path() and
    // size(), which depend on it.
    m_complete = true;
    debugLog(0, "<13>upload body %s: %lld bytes\n", qPrintable(m_path),
             static_cast<long long>(m_size));
    emit finished(true);
}

// Returns false only after fail() has run: m_body is gone by then, so callers must return at once
// and not report again.
bool UploadBody::writeAll(const char *data, qint64 size)
{
    // A short write says nothing of why; the next one fails with the system's reason.
    while (size > 0) {
        const qint64 written = m_body->write(data, size);
        if (written <= 0) {
            fail(tr("Cannot write the upload file %1: %2").arg(m_path, m_body->errorString()));
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}
