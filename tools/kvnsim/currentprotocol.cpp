/*
 * Answers the HTTP paths of a simulated device from its DeviceState. handle() maps a path to one
 * function, which mostly replies with an XML document made by KvnXmlWriter; backup images and
 * driver files go out as binary data. Uploads and backup actions change the same state that the
 * info, list and download functions read, so their effect shows in the next reply. A running
 * backup exists only as an active m_backupTimer, and its list entry is added when that timer
 * fires.
 */
#include "currentprotocol.h"

#include "formdata.h"
#include "httpexchange.h"
#include "imageheader.h"
#include "imageinstall.h"
#include "installimage.h"
#include "kvnxmlwriter.h"
#include "multipartsink.h"
#include "patternbytes.h"
#include "simdevice.h"
#include "uploadedpart.h"

#include <QDateTime>
#include <QPointer>
#include <QTemporaryFile>
#include <QTimer>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

// Settings a device reports in its details unless the fleet file says otherwise.
const ParameterList detailDefaults{
    {"nameserver", "192.0.2.53"},
    {"nameserver2", "192.0.2.54"},
    {"searchlist", "kvn.test"},
    {"timeserver", "pool.ntp.org"},
    {"timezone", "Europe/Berlin"},
    {"role", "USER"},
    {"dc", ""},
    {"workgroup", "WORKGROUP"},
    {"adsdomain", ""},
    {"joinstatus", ""},
    {"memusage", "23"},
    {"hddusage", "41"},
    {"smbconns", "0"},
    {"mail-level", "1"},
    {"smtp-server", "mail.kvn.test"},
    {"recipient", "admin@kvn.test"},
    {"bakdays", "135"},
    {"bakstart", "20"},
    {"bakend", "23"},
    {"hdd", "ST500DM002-1BD142"},
};

// Sort key of a list entry backup-YYYY-MM-DD-HH-MM-N: its numbers in order.
QList<int> backupKey(const QString &entry)
{
    // The word before the first dash is skipped. Comparing numbers instead of text puts an entry
    // ending in -10 after one ending in -9.
    QList<int> key;
    const QStringList parts = entry.split('-');
    for (int i = 1; i < parts.size(); ++i)
        key << parts[i].toInt();
    return key;
}

// The records an "<xml>" request body asks for, one attribute map per element, read from the
// ISO 8859-1 bytes that the body is. A body that is missing, empty or not such a document,
// or an element without one of the attributes, is no request: false and the reason.
bool requestedRecords(const QByteArray &body, QStringView element,
                      const QList<QStringView> &attributes, QList<QXmlStreamAttributes> *records,
                      QString *error)
{
    if (body.trimmed().isEmpty()) {
        *error = QStringLiteral("Empty request");
        return false;
    }
    QXmlStreamReader xml(QString::fromLatin1(body));
    // Depth 1 is the root and depth 2 a requested element; anything nested deeper is refused.
    // raiseError() puts the reader into its error state, which ends the loop and supplies the text
    // reported at the end.
    int depth = 0;
    while (!xml.atEnd() && !xml.hasError()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            --depth;
        } else if (token == QXmlStreamReader::Characters && !xml.isWhitespace()) {
            xml.raiseError(QStringLiteral("text outside the requested elements"));
        } else if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 1 && xml.name() != u"xml")
                xml.raiseError(QStringLiteral("the request is not an <xml> document"));
            else if (depth > 2 || (depth == 2 && xml.name() != element))
                xml.raiseError(QStringLiteral("unexpected element <%1>").arg(xml.name()));
            // Only the presence of an attribute is required; an empty value passes.
            for (QStringView attribute : attributes) {
                if (depth == 2 && !xml.attributes().hasAttribute(attribute.toString()))
                    xml.raiseError(QStringLiteral("<%1> without %2").arg(element, attribute));
            }
            // Records read before a later error stay in the list, so callers must not use it when
            // the result is false. A root without children is valid and yields no records.
            if (depth == 2 && !xml.hasError())
                records->append(xml.attributes());
        }
    }
    if (xml.hasError()) {
        *error = QStringLiteral("Invalid request: %1").arg(xml.errorString());
        return false;
    }
    return true;
}

} // namespace

// Being a child of the device ties this object's lifetime to it, so m_device stays valid while
// requests are handled. The timer is single-shot, so one start adds at most one backup.
CurrentProtocol::CurrentProtocol(SimDevice *device)
    : QObject(device), m_device(device), m_backupTimer(new QTimer(this))
{
    m_backupTimer->setSingleShot(true);
    connect(m_backupTimer, &QTimer::timeout, this, &CurrentProtocol::finishBackup);
}

// An empty optional means the path is not one of these, and the caller decides what to answer. The
// method is not checked here.
std::optional<HttpResponse> CurrentProtocol::handle(HttpExchange *exchange)
{
    const HttpRequest &request = exchange->request();
    const QByteArray &path = request.path;
    if (path == "/binary/info")
        return info();
    if (path == "/binary/details")
        return details();
    if (path == "/binary/backups")
        return backupList();
    // A form's fields come in the POST body; the query string is not the form.
    if (path == "/binary/bin/backup")
        return backupAction(FormData(exchange->body()));
    if (path == "/binary/bin/reboot")
        return reboot();
    if (path == "/binary/bin/upload")
        return upload(exchange);
    if (path == "/binary/printers")
        return printers(exchange->body());
    if (path == "/binary/drivers")
        return drivers(exchange->body());
    if (path == "/binary/getfile")
        return driverFile(FormData::fromQuery(request.query));
    // Nine is the length of "/backups/". The rest is the download name, percent-decoded before it
    // is looked up.
    if (path.startsWith("/backups/"))
        return backupImage(FormData::decodePercent(path.mid(9)));
    return std::nullopt;
}

HttpResponse CurrentProtocol::errorReply(const QString &text)
{
    KvnXmlWriter writer;
    writer.error(text);
    return HttpResponse::xml(writer.finish());
}

HttpResponse CurrentProtocol::responseReply(const QString &text)
{
    KvnXmlWriter writer;
    writer.response(text);
    return HttpResponse::xml(writer.finish());
}

// Builds the short parameter list that info() sends and detailParameters() extends. Values
// computed from the state come first; entries of the same name in state.params then replace them.
ParameterList CurrentProtocol::summaryParameters() const
{
    const DeviceState &state = m_device->state();
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 up = m_device->bootTime().secsTo(now);
    // Clearing the last byte and setting it to 1 gives the gateway: a device ending in .37 gets
    // one ending in .1, matching the fixed netmask.
    const quint32 address = state.address.toIPv4Address();
    // Empty when there are no backups, which leaves both lastbak and lastbackup empty. Otherwise
    // lastbak is the entry's year, month and day without dashes.
    const QString newest = newestBackup();
    // For the uptime, 90061 seconds give 1 day and a rest of 3661, written as "1 days 01:01:01".
    ParameterList list{
        {"ipaddr", state.address.toString()},
        {"hostname", state.hostname},
        {"swversion", state.swversion},
        {"fwversion", state.fwversion},
        {"hwversion", state.hwversion},
        {"mac", state.macText()},
        {"serial", state.serial},
        {"state", backupActive() ? "Backup running" : "OK"},
        {"netmask", "255.255.255.0"},
        {"gateway", QHostAddress((address & 0xFFFFFF00) | 1).toString()},
        {"domain", "kvn.test"},
        {"longtime", now.toString("HH:mm:ss")},
        {"date", now.toString("yyyy-MM-dd")},
        {"uptime", QStringLiteral("%1 days %2")
                       .arg(up / 86400)
                       .arg(QTime(0, 0).addSecs(int(up % 86400)).toString("HH:mm:ss"))},
        {"#printers", QString::number(state.printers.size())},
        {"#jobs", "0"},
        {"#smbconns", "0"},
        {"lastbak", newest.section('-', 1, 3).remove('-')},
        {"lastbackup", downloadName(newest)},
    };
    for (auto &entry : list)
        entry.second = state.params.value(entry.first, entry.second);
    return list;
}

ParameterList CurrentProtocol::detailParameters() const
{
    const DeviceState &state = m_device->state();
    ParameterList list = summaryParameters();
    const QDateTime now = QDateTime::currentDateTime();
    // The default name ends in the last three bytes of the MAC address: 0A 1B 2C gives KVN0A1B2C.
    list.append({"defaultname", QStringLiteral("KVN%1").arg(
                                    QString::fromLatin1(state.mac.right(3).toHex().toUpper()))});
    list.append({"time", now.toString("HH:mm")});
    for (const auto &entry : detailDefaults)
        list.append(entry);
    QStringList listed;
    // The summary part already carries its overrides, and applying them again changes nothing.
    // This pass is for the entries added above, and it notes each name for the loop that follows.
    for (auto &entry : list) {
        entry.second = state.params.value(entry.first, entry.second);
        listed << entry.first;
    }
    // Parameters that match no built-in name are appended, so the state can add new ones. The
    // check against the names listed keeps an override from being sent twice.
    for (auto it = state.params.begin(); it != state.params.end(); ++it) {
        if (!listed.contains(it.key()))
            list.append({it.key(), it.value()});
    }
    return list;
}

HttpResponse CurrentProtocol::info() const
{
    KvnXmlWriter writer;
    writer.beginInfo(m_device->state().hostname, m_device->state().type);
    for (const auto &entry : summaryParameters())
        writer.param(entry.first, entry.second);
    writer.endInfo();
    return HttpResponse::xml(writer.finish());
}

HttpResponse CurrentProtocol::details() const
{
    const DeviceState &state = m_device->state();
    KvnXmlWriter writer;
    writer.beginInfo(state.hostname, state.type);
    for (const auto &entry : detailParameters())
        writer.param(entry.first, entry.second);
    for (const QueueRecord &printer : state.printers)
        writer.printer(printer);
    for (const DriverRecord &driver : state.drivers)
        writer.driver(driver);
    writer.endInfo();
    return HttpResponse::xml(writer.finish());
}

HttpResponse CurrentProtocol::backupList() const
{
    KvnXmlWriter writer;
    // A device whose backup store is gone answers with no entry, even while a backup runs.
    if (m_device->state().faults.emptyBackupList)
        return HttpResponse::xml(writer.finish());
    for (const QString &entry : m_device->state().backups)
        writer.string(entry);
    // While the timer runs, this marker follows the finished backups. It is not stored in the
    // state, so it disappears as soon as the backup ends or is cancelled.
    if (backupActive())
        writer.string("backup-active");
    return HttpResponse::xml(writer.finish());
}

// Turns a list entry into the file name used for download and deletion by leaving out hour and
// minute: backup-Y-M-D-h-m-3 becomes backup-Y-M-D-3.bin. Entries with fewer than seven parts have
// no download name.
QString CurrentProtocol::downloadName(const QString &entry)
{
    QStringList parts = entry.split('-');
    if (parts.size() < 7 || parts[0] != "backup")
        return QString();
    // The minute goes first; removing the hour before it would shift the minute to index 4.
    parts.removeAt(5);
    parts.removeAt(4);
    return parts.join('-') + ".bin";
}

QString CurrentProtocol::findBackup(const QString &name) const
{
    for (const QString &entry : m_device->state().backups) {
        // Malformed entries have an empty download name, so without the first test an empty
        // request would match one of them.
        if (!name.isEmpty() && downloadName(entry) == name)
            return entry;
    }
    return QString();
}

QString CurrentProtocol::newestBackup() const
{
    const QStringList &backups = m_device->state().backups;
    // max_element returns the end iterator for an empty list, which must not be dereferenced; that
    // case gives an empty string.
    const auto newest =
        std::max_element(backups.begin(), backups.end(), [](const QString &a, const QString &b) {
            return backupKey(a) < backupKey(b);
        });
    return newest == backups.end() ? QString() : *newest;
}

bool CurrentProtocol::backupActive() const
{
    return m_backupTimer->isActive();
}

// Stopping the timer keeps finishBackup() from running, so a cancelled backup leaves no entry in
// the list.
void CurrentProtocol::cancelBackup()
{
    m_backupTimer->stop();
}

// Handles the two form actions: create starts the timer and answers at once, del removes the
// images named by the img fields. Any other action is an error reply.
HttpResponse CurrentProtocol::backupAction(const FormData &form)
{
    const QString action = form.value("ac");
    if (action == "create") {
        if (backupActive())
            return errorReply("A backup process is already running");
        // Seconds become milliseconds, and a negative setting counts as 0. Even then the timer
        // fires from the event loop, so this reply is built before the backup finishes.
        m_backupTimer->start(qMax(0, m_device->state().backupSeconds) * 1000);
        return responseReply("Backup process started");
    }
    if (action == "del") {
        const QList<QString> names = form.values("img");
        if (names.isEmpty())
            return errorReply("No backup image given");
        // What the device knows goes; what it does not is named in the answer.
        QStringList deleted;
        QStringList unknown;
        // Names are handled one by one, so the known images are gone even when the reply is an
        // error about others. A name given twice is found once and then counts as unknown, because
        // its entry has already been removed.
        for (const QString &name : names) {
            const QString entry = findBackup(name);
            if (entry.isEmpty()) {
                unknown << name;
                continue;
            }
            m_device->state().backups.removeAll(entry);
            deleted << entry;
        }
        if (unknown.size() == 1)
            return errorReply(QStringLiteral("Backup image %1 not found").arg(unknown.first()));
        if (!unknown.isEmpty())
            return errorReply(QStringLiteral("Backup images %1 not found")
                                  .arg(unknown.join(QStringLiteral(", "))));
        return responseReply(QStringLiteral("%1 backup image(s) deleted").arg(deleted.size()));
    }
    return errorReply(QStringLiteral("Unknown backup action \"%1\"").arg(action));
}

void CurrentProtocol::finishBackup()
{
    // The timer is no longer active at this point, so the device reports OK again whether or not
    // an entry is added.
    DeviceState &state = m_device->state();
    if (state.faults.backupNoImage)
        return; // the process has ended, but wrote nothing
    const QDateTime now = QDateTime::currentDateTime();
    const QString day = now.toString("yyyy-MM-dd");
    // The new number is one above the highest of the same day, not the count: with 1 and 3 left it
    // is 4. As the download name omits the time, this number is what tells two backups of one day
    // apart.
    int number = 1;
    for (const QString &entry : state.backups) {
        if (entry.section('-', 1, 3) == day)
            number = qMax(number, entry.section('-', 6, 6).toInt() + 1);
    }
    state.backups << QStringLiteral("backup-%1-%2-%3").arg(day, now.toString("HH-mm")).arg(number);
}

HttpResponse CurrentProtocol::backupImage(const QString &name) const
{
    // The name is the download form; an unknown one gets a plain 404 and no XML, since the client
    // expects a file here.
    const QString entry = findBackup(name);
    if (entry.isEmpty())
        return HttpResponse::error(404);
    const DeviceState &state = m_device->state();
    ImageHeader header;
    header.kind = "bak";
    header.major = quint32(state.versionPart(0));
    header.minor = quint32(state.versionPart(1));
    header.patch = quint32(state.versionPart(2));
    // The header announces the same size that is streamed below, so the two must be changed
    // together.
    header.payloadSize = quint32(state.backupSize);
    // Made while it is sent: a large image never sits in memory whole.
    HttpResponse response = HttpResponse::binary(header.build());
    response.streamedSize = state.backupSize;
    // The seed comes from the entry's text alone, so it is the same for each download of that
    // backup. The lambda owns its generator and is mutable because every call moves it on to the
    // next piece.
    response.streamed = [pattern = PatternStream(seedFromText(entry.toUtf8()))](
                            qint64 maxSize) mutable { return pattern.next(maxSize); };
    response.setHeader("Content-Disposition",
                       "attachment; filename=\"" + downloadName(entry).toUtf8() + '"');
    return response;
}

HttpResponse CurrentProtocol::reboot()
{
    HttpResponse response = responseReply("The device is rebooting");
    // The reboot waits until the reply has been sent. The device may be destroyed in the meantime,
    // and the QPointer then turns null and the callback does nothing.
    QPointer<SimDevice> device(m_device);
    response.afterSent = [device] {
        if (device)
            device->reboot();
    };
    return response;
}

HttpResponse CurrentProtocol::upload(HttpExchange *exchange)
{
    // The cast gives null when the body went to some other kind of sink, which is how an upload
    // that is not multipart is recognised.
    auto *multipart = dynamic_cast<MultipartSink *>(exchange->bodySink());
    if (!multipart)
        return errorReply("Upload is not multipart/form-data");
    if (!multipart->isComplete())
        return errorReply(multipart->errorText());
    UploadedPart *part = multipart->firstFile();
    if (!part)
        return errorReply("No file in the upload");
    // A part with a spool holds a configuration and is read from there. For the other kind, a
    // system image, the first bytes and the total size are enough: they are checked as a header,
    // and the header is then applied to the state.
    if (part->spool())
        return installConfiguration(part);
    ImageHeader header;
    const ImageHeader::Check check = ImageHeader::check(part->head(), part->size(), &header);
    if (check != ImageHeader::Check::Valid)
        return errorReply(ImageHeader::checkText(check));
    QString result;
    if (!ImageInstall::apply(&m_device->state(), header, &result))
        return errorReply(result);
    return responseReply(result);
}

// Merges a configuration image into the device: records it already has are replaced, new ones are
// added, and those the image does not mention stay.
HttpResponse CurrentProtocol::installConfiguration(UploadedPart *part)
{
    if (part->spoolFailed())
        return errorReply("Configuration file could not be stored");
    InstallImage image;
    QString error;
    // The image is read before the state is touched, so a failure here leaves the device as it
    // was.
    if (!image.read(part->spool(), &error))
        return errorReply(error);
    DeviceState &state = m_device->state();
    for (const QueueRecord &printer : image.printers()) {
        // Queues are matched by name. Overwriting the record in place keeps its position in the
        // list.
        auto same = std::find_if(state.printers.begin(), state.printers.end(),
                                 [&](const QueueRecord &p) { return p.name() == printer.name(); });
        if (same != state.printers.end())
            *same = printer;
        else
            state.printers.append(printer);
    }
    for (const DriverRecord &driver : image.drivers()) {
        auto same = std::find_if(state.drivers.begin(), state.drivers.end(),
                                 [&](const DriverRecord &d) { return d.sameDriver(driver); });
        if (same != state.drivers.end())
            *same = driver;
        else
            state.drivers.append(driver);
    }
    // Files are keyed by name, so a later one replaces an earlier one of the same name. The counts
    // in the reply are those of the image, replaced records included.
    for (const DriverFile &file : image.files())
        state.files.insert(file.name, file);
    return responseReply(QStringLiteral("Installed %1 queues, %2 drivers and %3 driver files")
                             .arg(image.printers().size())
                             .arg(image.drivers().size())
                             .arg(image.files().size()));
}

HttpResponse CurrentProtocol::printers(const QByteArray &body) const
{
    QList<QXmlStreamAttributes> wanted;
    QString error;
    if (!requestedRecords(body, u"printer", {u"name"}, &wanted, &error))
        return errorReply(error);
    KvnXmlWriter writer;
    // Looping over the device's queues rather than the request fixes the order and sends a queue
    // once even if it was asked for twice. Names the device does not have are left out without an
    // error.
    for (const QueueRecord &printer : m_device->state().printers) {
        const bool asked = std::any_of(wanted.begin(), wanted.end(), [&](const auto &attributes) {
            return attributes.value("name") == printer.name();
        });
        if (asked)
            writer.printer(printer);
    }
    return HttpResponse::xml(writer.finish());
}

HttpResponse CurrentProtocol::drivers(const QByteArray &body) const
{
    QList<QXmlStreamAttributes> wanted;
    QString error;
    if (!requestedRecords(body, u"driver", {u"name", u"environment", u"version"}, &wanted, &error))
        return errorReply(error);
    KvnXmlWriter writer;
    for (const DriverRecord &driver : m_device->state().drivers) {
        // A driver is identified by name, environment and version together. If one of them
        // differs, the driver is left out of the reply.
        const bool asked = std::any_of(wanted.begin(), wanted.end(), [&](const auto &attributes) {
            return attributes.value("name") == driver.name &&
                   attributes.value("environment") == driver.environment &&
                   attributes.value("version") == driver.version;
        });
        if (asked)
            writer.driver(driver);
    }
    return HttpResponse::xml(writer.finish());
}

HttpResponse CurrentProtocol::driverFile(const FormData &query) const
{
    const DeviceState &state = m_device->state();
    const auto file = state.files.constFind(query.value("fn"));
    // The state chooses how a missing file is reported: with a 404, or as an empty binary reply.
    // In the second case a client cannot tell it from a file of zero bytes.
    if (file == state.files.constEnd()) {
        if (state.missingFileNotFound)
            return HttpResponse::error(404);
        return HttpResponse::binary(QByteArray());
    }
    return HttpResponse::binary(file->bytes);
}
