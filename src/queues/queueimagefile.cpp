/*
 * Writes the multipart head, the image from the database and the closing into one temporary file.
 * build() replaces the file and the names of the build before; path() and size() give an empty
 * string and 0 while there is no file, which is also the state after a failed build.
 */
#include "queues/queueimagefile.h"

#include "base/debuglog.h"
#include "base/latin1.h"
#include "device/multipartframing.h"
#include "queues/database.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryFile>

namespace {

// Characters beyond U+FFFF fail too, since both halves of their surrogate pair lie above 0xFF.
bool carriedByLatin1(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
}

} // namespace

QueueImageFile::QueueImageFile() = default;
QueueImageFile::~QueueImageFile() = default;

QString QueueImageFile::path() const
{
    return m_file ? m_file->fileName() : QString();
}

qint64 QueueImageFile::size() const
{
    return m_file ? m_file->size() : 0;
}

QStringList QueueImageFile::unencodable(const QList<Driver> &drivers)
{
    QStringList names;
    for (const Driver &driver : drivers) {
        if (!carriedByLatin1(driver.name) || !carriedByLatin1(driver.environment) ||
            !carriedByLatin1(driver.version))
            names << QStringLiteral("%1 (%2)").arg(driver.name, driver.environment);
    }
    return names;
}

bool QueueImageFile::build(const QList<Printer> &printers, const QList<Driver> &drivers)
{
    m_queueNames.clear();
    m_driverNames.clear();
    for (const Printer &printer : printers)
        m_queueNames << printer.name;
    for (const Driver &driver : drivers)
        m_driverNames << driver.name;
    // Replacing the pointer removes the file of an earlier build.
    m_file = std::make_unique<QTemporaryFile>(
        QDir(QDir::tempPath()).filePath(QStringLiteral("kvnqueues-XXXXXX.bin")));
    if (!m_file->open() || !m_file->isWritable()) {
        m_error = QCoreApplication::translate("QueueImageFile", "internal error");
        m_file.reset();
        return false;
    }
    // The temporary file has its final name only once it is open, so the head cannot be made
    // earlier.
    const QByteArray head = MultipartFraming::partHead("export", latin1Bytes(m_file->fileName()));
    debugLog(0, "<13>======= CALL DATABASE FOR %d printers and %d drivers from database\n",
             int(printers.size()), int(drivers.size()));
    const QByteArray tail = MultipartFraming::closing();
    // The order of the operands is the order of the bytes in the file, and the first failure skips
    // the rest. flush() is checked because a full disk may show only when buffered bytes are
    // written out.
    if (m_file->write(head) != head.size() || !makeImage(m_file.get(), printers, drivers) ||
        m_file->write(tail) != tail.size() || !m_file->flush()) {
        m_error = QCoreApplication::translate("QueueImageFile",
                                              "failed to create configuration file for KVN(s)");
        debugLog(0, "<13>image failed: %s / %s\n", qPrintable(lastDatabaseError()),
                 qPrintable(m_file->errorString()));
        m_file.reset();
        return false;
    }
    // Closing keeps the file on disk under its name; it goes with the QTemporaryFile object.
    m_file->close();
    return true;
}
