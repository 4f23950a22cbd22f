/*
 * Copies the selected queues and drivers from one device into the local database, as a chain of
 * requests that runs through the states Printers, Drivers, Files and Done. setState() enters a
 * state, next() sends its request, and requestDone() hands the answer to the method for that
 * state, which stores it and moves on. Queues are stored as soon as they arrive, but drivers wait
 * in m_received until their files are through. One request object and one download file serve the
 * whole chain, so requests never overlap. After setSource(), start() works once per object.
 */
#include "queues/queueimport.h"

#include "base/debuglog.h"
#include "base/eventlog.h"
#include "device/deviceoperations.h"
#include "device/kvnrequest.h"
#include "queues/database.h"
#include "queues/selectionkey.h"
#include "records/devicehistory.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryFile>
#include <QXmlStreamWriter>

namespace {

constexpr int notFound = 404;

// The names are indexed by the state's value, so a new state needs its name at the same position.
const char *stateName(int state)
{
    static const char *const names[] = {"None", "Printers", "Drivers", "Files", "Done"};
    return state >= 0 && state <= QueueImport::Done ? names[state] : "unknown";
}

// The request body as ISO 8859-1 bytes, with every character that set lacks as a character
// reference: a name reaches the device whole instead of as "?".
QByteArray latin1WithReferences(const QString &xml)
{
    QByteArray bytes;
    bytes.reserve(xml.size());
    // toUcs4() joins surrogate pairs, so a character beyond U+FFFF gives one reference, not two.
    // U+00E9 becomes the byte E9, U+03A9 becomes "&#937;". The writer has already escaped the
    // markup, so the "&" added here is not escaped again.
    for (const char32_t code : xml.toUcs4()) {
        if (code <= 0xFF)
            bytes += char(code);
        else
            bytes += "&#" + QByteArray::number(uint(code)) + ';';
    }
    return bytes;
}

// The caller's function writes the children of the root element; no XML declaration is written.
// For a queue "A" the body is <xml><printer name="A"/></xml> and a line feed.
template <typename Write> QByteArray requestBody(Write write)
{
    QString xml;
    QXmlStreamWriter writer(&xml);
    writer.writeStartElement(QStringLiteral("xml"));
    write(writer);
    writer.writeEndElement();
    return latin1WithReferences(xml) + '\n';
}

// Versions compare as numbers, so "3" and "03" are the same driver. Text that is no number counts
// as 0.
bool sameDriver(const Driver &a, const Driver &b)
{
    return a.name == b.name && a.environment == b.environment &&
           a.version.toInt() == b.version.toInt();
}

} // namespace

QueueImport::QueueImport(QObject *parent) : QObject(parent), m_request(new KVNRequest(nullptr))
{
    // As a child object the request is deleted with the import.
    m_request->setParent(this);
}

QueueImport::~QueueImport() = default;

void QueueImport::setSource(const QString &device, const QStringList &keys)
{
    m_device = device;
    m_keys = keys;
}

QByteArray QueueImport::printerRequest(const QList<Printer> &printers)
{
    return requestBody([&](QXmlStreamWriter &writer) {
        for (const Printer &printer : printers) {
            writer.writeEmptyElement(QStringLiteral("printer"));
            writer.writeAttribute(QStringLiteral("name"), printer.name);
        }
    });
}

QByteArray QueueImport::driverRequest(const QList<Driver> &drivers)
{
    return requestBody([&](QXmlStreamWriter &writer) {
        for (const Driver &driver : drivers) {
            writer.writeEmptyElement(QStringLiteral("driver"));
            writer.writeAttribute(QStringLiteral("name"), driver.name);
            writer.writeAttribute(QStringLiteral("environment"), driver.environment);
            writer.writeAttribute(QStringLiteral("version"), driver.version);
        }
    });
}

// Serves both the verdict in finish() and the history entry. Each item carries its kind, since a
// queue and a driver may share a name.
QStringList QueueImport::missingItems() const
{
    QStringList items;
    for (const QString &name : m_missingPrinters)
        items << tr("queue %1").arg(name);
    for (const QString &name : m_missingDrivers)
        items << tr("driver %1").arg(name);
    for (const QString &name : m_missingFiles)
        items << tr("driver file %1").arg(name);
    return items;
}

void QueueImport::start()
{
    debugLog(0, "<13>=== Import2Dialog::start === \n");
    // A second call, or one after abort(), does nothing, because the state never goes back to
    // None.
    if (m_state != None || m_aborted)
        return;
    m_timer.start();
    readSelectionKeys(m_keys, &m_printers, &m_drivers);
    debugLog(0, "<13>Request %d printers and %d drivers from %s\n", int(m_printers.size()),
             int(m_drivers.size()), qPrintable(m_device));
    setState(Printers);
}

void QueueImport::abort()
{
    if (m_aborted)
        return;
    // The entry is written here because finish() records nothing once m_aborted is set.
    if (isRunning())
        record(HistoryEntry::cancelled, QString());
    m_aborted = true;
    // Disconnecting first keeps the aborted request from reporting back and moving the chain on.
    m_request->disconnect(this);
    m_request->abort();
    // A partial download goes with its file.
    m_download.reset();
}

// Enters a state and sends its request; a state with nothing to fetch passes straight on.
void QueueImport::setState(State state)
{
    debugLog(0, "<13>Import2Dialog - set state %s\n", stateName(state));
    m_state = state;
    m_current = 0;
    // With nothing selected, Printers and Drivers are passed without a stateChanged signal. Files
    // is still entered and ends at once with 0 files, so every run reaches Done the same way.
    if (state == Printers && m_printers.isEmpty())
        return setState(Drivers);
    if (state == Drivers && m_drivers.isEmpty())
        return setState(Files);
    if (state == Done)
        return finish();
    emit stateChanged(state);
    // A slot connected to stateChanged may have called abort(), and then no further request may go
    // out.
    if (!m_aborted)
        next();
}

void QueueImport::next()
{
    debugLog(0, "<13>Import2Dialog - doRequest - state %s\n", stateName(m_state));
    switch (m_state) {
    case Printers:
        return requestPrinters();
    case Drivers:
        return requestDrivers();
    case Files:
        return requestFile();
    case None:
    case Done:
        return;
    }
}

void QueueImport::requestPrinters()
{
    const QString uri = DeviceOperations::uri(DeviceOperations::printerList);
    debugLog(0, "<13>Import2Dialog - %s%s\n", qPrintable(m_device), qPrintable(uri));
    m_request->whenDone(this, [this](bool failed) { requestDone(failed); });
    // fromLatin1() turns each byte into the character of the same number, so the body loses
    // nothing here. A request that could not be started takes the same path as one that failed.
    if (!m_request->doRequest(m_device, uri, QString::fromLatin1(printerRequest(m_printers))))
        requestDone(true);
}

void QueueImport::requestDrivers()
{
    const QString uri = DeviceOperations::uri(DeviceOperations::driverList);
    debugLog(0, "<13>Import2Dialog - %s%s\n", qPrintable(m_device), qPrintable(uri));
    m_request->whenDone(this, [this](bool failed) { requestDone(failed); });
    if (!m_request->doRequest(m_device, uri, QString::fromLatin1(driverRequest(m_drivers))))
        requestDone(true);
}

void QueueImport::requestFile()
{
    // The index has passed the last file, so m_current is now the number of files tried: one
    // missing out of three logs "1 errors in 3 files".
    if (m_current >= m_fileNames.size()) {
        if (!m_missingFiles.isEmpty()) {
            EventLog::warning(tr("Driver files loaded from KVN. %1 errors in %2 files!")
                                  .arg(m_missingFiles.size())
                                  .arg(m_current));
        } else {
            EventLog::info(
                tr("All %1 driver files successfully loaded from the KVN.").arg(m_current));
        }
        // This comes before Done because finish() judges the copy by the missing drivers and the
        // error set in here.
        storeCompleteDrivers();
        return setState(Done);
    }
    const QString name = m_fileNames.at(m_current);
    emit fileStarted(m_current, int(m_fileNames.size()), name);
    // A slot of fileStarted may have aborted the import; a download file made now would outlive
    // the clean-up in abort().
    if (m_aborted)
        return;
    // Beside the file store, never wherever the program was started.
    m_download = std::make_unique<QTemporaryFile>(
        QDir(databaseDirectory()).filePath(QStringLiteral("__DRIVXXXXXX")));
    // An empty directory would make the path relative to the current one, so it is tested before
    // open() creates anything.
    if (databaseDirectory().isEmpty() || !m_download->open()) {
        EventLog::info(tr("Error loading file: %1").arg(tr("internal error")));
        debugLog(0, "<13>Import2Dialog::loadFile [%s] [%s]: %s - ERR\n", qPrintable(m_device),
                 qPrintable(name), qPrintable(m_download->errorString()));
        m_download.reset();
        return stop(tr("Error loading file: %1").arg(tr("internal error")));
    }
    m_request->whenDone(this, [this](bool failed) { requestDone(failed); });
    if (!m_request->doDownloadRequest(m_device, DeviceOperations::driverFileUri(name),
                                      m_download.get()))
        requestDone(true);
}

void QueueImport::requestDone(bool error)
{
    debugLog(0, "<13>Import2Dialog - requestDone - state %s - %s\n", stateName(m_state),
             error ? "ERROR" : "SUCCESS");
    // A file the device does not have is missing, not a failure of the whole copy.
    if (error && !(m_state == Files && m_request->httpStatus() == notFound)) {
        QString text;
        if (m_state == Printers)
            text = tr("Error loading queues");
        else if (m_state == Drivers)
            text = tr("Error loading drivers");
        else
            text = tr("Error loading driver file %1").arg(currentFile());
        return fail(text + tr(": %1").arg(m_request->errorText()));
    }
    if (m_state == Printers)
        printersDone();
    else if (m_state == Drivers)
        driversDone();
    else if (m_state == Files)
        fileDone();
}

void QueueImport::printersDone()
{
    QList<Printer> received;
    QSet<QString> names;
    // The answer is filtered by what was asked for, and a repeated name counts once. Asked for A
    // and B, an answer of A, A and C stores A, drops C and names B as missing.
    for (const Printer *printer : m_request->printers()) {
        const bool asked = std::any_of(m_printers.cbegin(), m_printers.cend(),
                                       [&](const Printer &p) { return p.name == printer->name; });
        if (asked && !names.contains(printer->name)) {
            names.insert(printer->name);
            received << *printer;
        }
    }
    debugLog(0, "<13>Have a list of %d printers\n", int(m_request->printers().size()));
    for (const Printer &printer : std::as_const(m_printers)) {
        if (!names.contains(printer.name))
            m_missingPrinters << printer.name;
    }
    if (!received.isEmpty()) {
        // The database has shown its own box.
        if (!storePrinters(received, m_device))
            return stop(lastDatabaseError());
        m_storedPrinters = int(received.size());
        EventLog::info(tr("Store %1 printers in database").arg(m_storedPrinters));
    }
    setState(Drivers);
}

void QueueImport::driversDone()
{
    m_received.clear();
    // The same filter as for queues, but by name, environment and version together; of equal
    // drivers the first one in the answer is kept, with its file list.
    for (const Driver *driver : m_request->drivers()) {
        const bool asked = std::any_of(m_drivers.cbegin(), m_drivers.cend(),
                                       [&](const Driver &d) { return sameDriver(d, *driver); });
        const bool seen = std::any_of(m_received.cbegin(), m_received.cend(),
                                      [&](const Driver &d) { return sameDriver(d, *driver); });
        if (asked && !seen)
            m_received << *driver;
    }
    debugLog(0, "<13>Have a list of %d drivers\n", int(m_request->drivers().size()));
    for (const Driver &driver : std::as_const(m_drivers)) {
        const bool came = std::any_of(m_received.cbegin(), m_received.cend(),
                                      [&](const Driver &d) { return sameDriver(d, driver); });
        if (!came)
            m_missingDrivers << driver.name;
    }
    // Drivers often share files, and each name is fetched once: a driver with a.dll and b.dll and
    // another with b.dll and c.dll make three downloads.
    m_fileNames.clear();
    for (const Driver &driver : std::as_const(m_received)) {
        for (const QString &file : driver.files) {
            if (!file.isEmpty() && !m_fileNames.contains(file))
                m_fileNames << file;
        }
    }
    debugLog(0, "<13>Have a list of %d files\n", int(m_fileNames.size()));
    setState(Files);
}

void QueueImport::fileDone()
{
    const QString name = currentFile();
    // Closing writes out what is still buffered, so the store sees the whole file.
    m_download->close();
    // The status is tested as well as the size, because a 404 answer may carry an error page as
    // its body.
    if (m_request->bytesReceived() > 0 && m_request->httpStatus() != notFound) {
        // Starts as true, so a flag that storeFile() leaves untouched counts as a failure.
        bool failure = true;
        const QString bare = QFileInfo(m_download->fileName()).fileName();
        // The return value and the flag are separate: false without a failure leaves the count
        // alone, yet the file is entered as present below.
        if (storeFile(bare, name, &failure))
            ++m_storedFiles;
        if (failure && fileTime(name) < 0) {
            // The database cannot record files: the rest would fail the same way.
            m_download.reset();
            return stop(tr("Error loading driver file %1").arg(name) +
                        tr(": %1").arg(lastDatabaseError()));
        }
        if (failure) {
            // Not a driver file (cut short, or something else): missing like an absent one.
            EventLog::info(tr("WARNING: file %1 rejected: %2").arg(name, lastDatabaseError()));
            m_missingFiles << name;
        } else {
            m_presentFiles.insert(name);
        }
    } else {
        EventLog::info(tr("WARNING: file %1 not found.").arg(name));
        m_missingFiles << name;
    }
    // A copy taken into the store has been moved away; anything else goes now.
    m_download.reset();
    // The index moves on for missing files too, so one absent file does not hold up the rest.
    ++m_current;
    next();
}

// Drivers whose every file is in the store; the others are named as missing.
void QueueImport::storeCompleteDrivers()
{
    QList<Driver> complete;
    for (const Driver &driver : std::as_const(m_received)) {
        // A driver without files is complete, and empty names are skipped as they were never
        // requested. If two drivers share b.dll and it is missing, neither is stored and both are
        // named as missing.
        const bool whole =
            std::all_of(driver.files.cbegin(), driver.files.cend(), [&](const QString &file) {
                return file.isEmpty() || m_presentFiles.contains(file);
            });
        if (whole)
            complete << driver;
        else
            m_missingDrivers << driver.name;
    }
    m_received.clear();
    if (complete.isEmpty())
        return;
    // The error is set directly and not through stop(), because requestFile() enters Done right
    // after this and finish() would otherwise run twice.
    if (!storeDrivers(complete)) {
        m_failed = true;
        m_errorText = lastDatabaseError();
        return;
    }
    m_storedDrivers = int(complete.size());
    EventLog::info(tr("Store %1 drivers in database").arg(m_storedDrivers));
}

// For errors of a request, which are also logged and signalled; stop() alone serves errors of the
// database or the download file. A slot of requestFailed may abort, and then Done is not entered.
void QueueImport::fail(const QString &text)
{
    EventLog::error(text);
    emit requestFailed(text);
    if (!m_aborted)
        stop(text);
}

// The error has to be set before Done is entered, since finish() reads it there. Queues and files
// stored so far stay, while drivers still waiting in m_received are not stored.
void QueueImport::stop(const QString &text)
{
    m_failed = true;
    m_errorText = text;
    setState(Done);
}

void QueueImport::finish()
{
    m_download.reset();
    if (!m_aborted) {
        // What was asked for and is missing fails the copy, as it fails kvnctl's.
        const QStringList missing = missingItems();
        if (m_failed)
            record(HistoryEntry::failed, m_errorText);
        else if (!missing.isEmpty())
            record(HistoryEntry::failed,
                   tr("Not copied: %1").arg(missing.join(QStringLiteral(", "))));
        else
            record(HistoryEntry::ok, QString());
    }
    emit stateChanged(Done);
    // Tested again because a slot of stateChanged may have aborted; finished() is not sent after
    // an abort.
    if (!m_aborted)
        emit finished();
}

// Lists what was asked for, not what was stored; the difference shows under "missing". The
// duration counts from start().
void QueueImport::record(const char *outcome, const QString &error) const
{
    QStringList queues;
    QStringList drivers;
    for (const Printer &printer : m_printers)
        queues << printer.name;
    for (const Driver &driver : m_drivers)
        drivers << driver.name;
    HistoryEntry entry(m_device, QLatin1String(HistoryEntry::queuesCopy));
    entry.details = {{QStringLiteral("queues"), QJsonArray::fromStringList(queues)},
                     {QStringLiteral("drivers"), QJsonArray::fromStringList(drivers)},
                     {QStringLiteral("missing"), QJsonArray::fromStringList(missingItems())}};
    entry.outcome = QLatin1String(outcome);
    entry.error = error;
    entry.durationMs = m_timer.elapsed();
    DeviceHistory::append(entry);
}
