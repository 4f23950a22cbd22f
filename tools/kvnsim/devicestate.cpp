/*
 * Reads a device description from JSON, writes one back, and derives a few answers from the stored
 * values. Reading starts from a copy of the device, checks the keys, then overwrites the fields
 * that are present, passing queues, drivers, files and faults to the reader of each record type.
 * The copy replaces the device only after the last check, so a refused entry changes nothing and
 * leaves its reason in the error text. Writing uses the same key names as reading.
 */
#include "devicestate.h"

#include <QJsonArray>

namespace {

// A key that is not in this list is refused before any value is looked at. A new field therefore
// has to be entered here as well as in applyJson and toJson.
const QStringList deviceKeys{
    "address",   "hostname", "type",        "mac",           "swversion",  "fwversion",
    "hwversion", "serial",   "password",    "protocol",      "params",     "printers",
    "drivers",   "files",    "backups",     "backupSeconds", "backupSize", "rebootSeconds",
    "writeMs",   "protect",  "missingFile", "faults"};

bool isVersion(const QString &text)
{
    const QStringList parts = text.split('.');
    // Three parts are required and each must convert to a number: "16.4.2" passes, "16.4" has too
    // few parts, and "16..2" fails because its empty middle part is no number.
    if (parts.size() != 3)
        return false;
    for (const QString &part : parts) {
        bool ok = false;
        part.toInt(&ok);
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

const QStringList &DeviceState::defaultProtectedPaths()
{
    // Built on the first call, so a DeviceState created during static initialisation still gets
    // its default for protect.
    static const QStringList paths{"/admin/", "/binary/bin/", "/cgi-bin/"};
    return paths;
}

const QStringList &DeviceState::dataPaths()
{
    static const QStringList paths{"/binary/printers", "/binary/drivers", "/binary/getfile",
                                   "/backups/"};
    return paths;
}

bool DeviceState::applyJson(const QJsonObject &json, DeviceState *device, QString *error)
{
    DeviceState result = *device;
    // The keys are checked before the values so that a misspelt one is reported instead of being
    // silently ignored.
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (!deviceKeys.contains(it.key())) {
            *error = QStringLiteral("unknown device key \"%1\"").arg(it.key());
            return false;
        }
    }
    if (json.contains("address")) {
        // Text that cannot be parsed gives a null address whose protocol is not IPv4, so the one
        // test below refuses both malformed text and IPv6 addresses.
        result.address = QHostAddress(json.value("address").toString());
        if (result.address.protocol() != QAbstractSocket::IPv4Protocol) {
            *error =
                QStringLiteral("\"%1\" is no IPv4 address").arg(json.value("address").toString());
            return false;
        }
    }
    if (json.contains("hostname"))
        result.hostname = json.value("hostname").toString();
    if (json.contains("type"))
        result.type = json.value("type").toInt();
    // The key test comes first: without it, an entry that leaves out the address would be parsed
    // as empty text and refused.
    if (json.contains("mac") && !parseMac(json.value("mac").toString(), &result.mac)) {
        *error = QStringLiteral("\"%1\" is no hardware address").arg(json.value("mac").toString());
        return false;
    }
    // These two must have numeric parts, and versionPart later takes swversion apart by its dots.
    // The hardware version is taken as free text.
    for (const char *key : {"swversion", "fwversion"}) {
        if (json.contains(key) && !isVersion(json.value(key).toString())) {
            *error = QStringLiteral("%1 \"%2\" is not major.minor.patch")
                         .arg(key, json.value(key).toString());
            return false;
        }
    }
    if (json.contains("swversion"))
        result.swversion = json.value("swversion").toString();
    if (json.contains("fwversion"))
        result.fwversion = json.value("fwversion").toString();
    if (json.contains("hwversion"))
        result.hwversion = json.value("hwversion").toString();
    if (json.contains("serial"))
        result.serial = json.value("serial").toString();
    if (json.contains("password"))
        result.password = json.value("password").toString();
    if (json.contains("protocol")) {
        const QString protocol = json.value("protocol").toString();
        if (protocol != "current" && protocol != "old") {
            *error = QStringLiteral("protocol \"%1\" is neither current nor old").arg(protocol);
            return false;
        }
        // Only the two accepted words get this far, so everything but "old" means Current.
        result.protocol = protocol == "old" ? Protocol::Old : Protocol::Current;
    }
    // Parameters are merged, unlike the lists below: names that are not mentioned keep their
    // values, and a partial change cannot remove one. Going through QVariant lets a JSON number
    // such as 5 be stored as the text "5".
    if (json.contains("params")) {
        const QJsonObject params = json.value("params").toObject();
        for (auto it = params.begin(); it != params.end(); ++it)
            result.params.insert(it.key(), it.value().toVariant().toString());
    }
    if (json.contains("printers")) {
        // A list that is present replaces the old one entirely, so a partial change has to name
        // every queue that should remain. An empty array, or a value that is no array, leaves
        // none. Drivers, files, backups and protected paths work the same way.
        result.printers.clear();
        for (const QJsonValue &value : json.value("printers").toArray()) {
            QueueRecord printer;
            if (!QueueRecord::fromJson(value.toObject(), &printer, error))
                return false;
            result.printers.append(printer);
        }
    }
    if (json.contains("drivers")) {
        result.drivers.clear();
        for (const QJsonValue &value : json.value("drivers").toArray()) {
            DriverRecord driver;
            if (!DriverRecord::fromJson(value.toObject(), &driver, error))
                return false;
            result.drivers.append(driver);
        }
    }
    if (json.contains("files")) {
        result.files.clear();
        for (const QJsonValue &value : json.value("files").toArray()) {
            DriverFile file;
            if (!DriverFile::fromJson(value.toObject(), &file, error))
                return false;
            // Files are keyed by name, so a later entry with the same name replaces the earlier
            // one.
            result.files.insert(file.name, file);
        }
    }
    if (json.contains("backups")) {
        result.backups.clear();
        for (const QJsonValue &value : json.value("backups").toArray())
            result.backups << value.toString();
    }
    if (json.contains("backupSeconds"))
        result.backupSeconds = json.value("backupSeconds").toInt();
    // Read as a double because the JSON reader's toInt covers only the int range. Negative sizes
    // become 0.
    if (json.contains("backupSize"))
        result.backupSize = qMax<qint64>(0, qint64(json.value("backupSize").toDouble()));
    if (json.contains("rebootSeconds"))
        result.rebootSeconds = json.value("rebootSeconds").toInt();
    if (json.contains("writeMs"))
        result.writeMs = qMax(0, json.value("writeMs").toInt());
    if (json.contains("protect")) {
        // The default prefixes go too, so a list given here has to repeat those that should still
        // apply.
        result.protect.clear();
        for (const QJsonValue &value : json.value("protect").toArray())
            result.protect << value.toString();
    }
    if (json.contains("missingFile")) {
        const QString mode = json.value("missingFile").toString();
        if (mode != "empty" && mode != "404") {
            *error = QStringLiteral("missingFile \"%1\" is neither empty nor 404").arg(mode);
            return false;
        }
        result.missingFileNotFound = mode == "404";
    }
    // Faults are not merged with the present ones: Faults::fromJson starts from a fresh object.
    // After {"latencyMs": 500}, a change to {"hang": true} drops the latency, and an empty object
    // clears all faults.
    if (json.contains("faults") &&
        !Faults::fromJson(json.value("faults").toObject(), &result.faults, error))
        return false;
    *device = result;
    return true;
}

QJsonObject DeviceState::toJson() const
{
    // The local arrays and this object have the same names as the members they are filled from,
    // hence the explicit this-> in the loops.
    QJsonObject params;
    for (auto it = this->params.begin(); it != this->params.end(); ++it)
        params.insert(it.key(), it.value());
    QJsonArray printers;
    for (const QueueRecord &printer : this->printers)
        printers.append(printer.toJson());
    QJsonArray drivers;
    for (const DriverRecord &driver : this->drivers)
        drivers.append(driver.toJson());
    QJsonArray files;
    for (const DriverFile &file : this->files)
        files.append(file.toJson());
    // The backup size goes out as a double, which holds whole numbers exactly up to 2^53.
    return QJsonObject{
        {"address", address.toString()},
        {"hostname", hostname},
        {"type", type},
        {"mac", macText()},
        {"swversion", swversion},
        {"fwversion", fwversion},
        {"hwversion", hwversion},
        {"serial", serial},
        {"password", password},
        {"protocol", protocol == Protocol::Old ? "old" : "current"},
        {"params", params},
        {"printers", printers},
        {"drivers", drivers},
        {"files", files},
        {"backups", QJsonArray::fromStringList(backups)},
        {"backupSeconds", backupSeconds},
        {"backupSize", double(backupSize)},
        {"rebootSeconds", rebootSeconds},
        {"writeMs", writeMs},
        {"protect", QJsonArray::fromStringList(protect)},
        {"missingFile", missingFileNotFound ? "404" : "empty"},
        {"faults", faults.toJson()},
    };
}

QString DeviceState::macText() const
{
    // Each byte gives two digits, so a leading zero is kept. An address that was never set gives
    // empty text.
    return QString::fromLatin1(mac.toHex(':').toUpper());
}

bool DeviceState::parseMac(const QString &text, QByteArray *mac)
{
    QString digits = text;
    digits.remove(':').remove('-');
    // fromHex skips characters that are no hex digits, so the lengths alone prove little.
    // "02:4B:56:00:00:0G" leaves 12 characters, of which 11 are digits, and these still make six
    // bytes. Turning the bytes back into text and comparing catches it. Colons and dashes are
    // dropped wherever they stand, so bare digits pass as well.
    const QByteArray bytes = QByteArray::fromHex(digits.toLatin1());
    if (digits.size() != 12 || bytes.size() != 6 || bytes.toHex() != digits.toLower().toLatin1())
        return false;
    *mac = bytes;
    return true;
}

int DeviceState::versionPart(int index) const
{
    // Index 0 is the major number; for "16.4.2", index 1 gives 4. An index past the last part
    // selects empty text, which converts to 0.
    return swversion.section('.', index, index).toInt();
}

bool DeviceState::requiresSessionLogin() const
{
    const int major = versionPart(0);
    // Minor numbers count only within these two majors: 16.4.2 and 15.2.0 qualify, while 16.1.9
    // and 17.3.0 do not.
    return (major == 15 || major == 16) && versionPart(1) >= 2;
}
