/*
 * Holds the switches that make a simulated device misbehave, reads and writes them as JSON, and
 * puts them into words. Reading fills a fresh object key by key, then checks ranges and
 * combinations, and assigns the target only if everything passed. Some switches can be limited to
 * paths by a prefix, while the device's own flags go through a shared lookup and are not. A new
 * switch has to be added to reading, writing and the description alike.
 */
#include "faults.h"

#include <QJsonValue>
#include <QStringList>

namespace {

// fromJson refuses a mode that is not in its list, so a new one has to be entered here before it
// can be used.
const QStringList xmlModes{"", "malformed", "truncated"};
const QStringList snmpModes{"", "silent", "wrong-version", "error-status", "long-name"};

// The switches of the device itself, which no path restricts.
bool *deviceFlag(Faults *faults, const QString &key)
{
    // The pointer leads into the object passed in, so writing through it sets the flag there. For
    // any other key the result is null, which sends fromJson on to its remaining branches.
    if (key == "backupNoImage")
        return &faults->backupNoImage;
    if (key == "emptyBackupList")
        return &faults->emptyBackupList;
    if (key == "sessionAuthenticates")
        return &faults->sessionAuthenticates;
    if (key == "protectDataPaths")
        return &faults->protectDataPaths;
    if (key == "offlineAfterCut")
        return &faults->offlineAfterCut;
    if (key == "keepsVersion")
        return &faults->keepsVersion;
    return nullptr;
}

} // namespace

bool Faults::appliesTo(const QByteArray &path) const
{
    // Without a match text every path is affected. Otherwise this is a plain, case-sensitive
    // prefix test: "/binary/dr" covers "/binary/drivers" too.
    return match.isEmpty() || path.startsWith(match.toUtf8());
}

bool Faults::fromJson(const QJsonObject &json, Faults *faults, QString *error)
{
    Faults result;
    for (auto it = json.begin(); it != json.end(); ++it) {
        const QString key = it.key();
        const QJsonValue value = it.value();
        if (key == "connect") {
            const QString mode = value.toString();
            // Empty text counts as normal, and so does a value that is no string, since toString
            // makes it empty.
            if (mode == "normal" || mode.isEmpty())
                result.connect = Connect::Normal;
            else if (mode == "refuse")
                result.connect = Connect::Refuse;
            else if (mode == "timeout")
                result.connect = Connect::Timeout;
            else {
                *error = QStringLiteral("unknown connect fault \"%1\"").arg(mode);
                return false;
            }
        } else if (key == "hang") {
            result.hang = value.toBool();
        } else if (key == "latencyMs") {
            result.latencyMs = value.toInt();
        } else if (key == "status") {
            result.status = value.toInt();
        } else if (key == "xml") {
            result.xml = value.toString();
            if (!xmlModes.contains(result.xml)) {
                *error = QStringLiteral("unknown xml fault \"%1\"").arg(result.xml);
                return false;
            }
        } else if (key == "error") {
            result.error = value.toString();
        } else if (key == "errorReply") {
            result.errorReply = value.toString();
        } else if (key == "latin1") {
            result.latin1 = value.toBool();
        } else if (key == "chunked") {
            result.chunked = value.toBool();
        } else if (key == "cutAfterBytes") {
            // The fallback of -1 stands for "not set", because 0 is a valid position. A value that
            // is no number also becomes -1 here and is refused by the check after the loop.
            result.cutAfterBytes = qint64(value.toDouble(-1));
        } else if (key == "splitAfterBytes") {
            result.splitAfterBytes = qint64(value.toDouble(-1));
        } else if (key == "splitDelayMs") {
            result.splitDelayMs = value.toInt(-1);
        } else if (key == "cutUploadAfterBytes") {
            result.cutUploadAfterBytes = qint64(value.toDouble(-1));
        } else if (key == "uploadBytesPerSecond") {
            result.uploadBytesPerSecond = qint64(value.toDouble(-1));
        } else if (key == "cutUploads") {
            result.cutUploads = value.toInt(-1);
        } else if (key == "installFailures") {
            result.installFailures = value.toInt(-1);
        } else if (bool *flag = deviceFlag(&result, key)) {
            // Stricter than the toBool calls above: the number 1 or the text "true" is reported as
            // an error instead of being read as false.
            if (!value.isBool()) {
                *error = QStringLiteral("%1 must be true or false").arg(key);
                return false;
            }
            *flag = value.toBool();
        } else if (key == "match") {
            result.match = value.toString();
        } else if (key == "snmp") {
            result.snmp = value.toString();
            if (!snmpModes.contains(result.snmp)) {
                *error = QStringLiteral("unknown snmp fault \"%1\"").arg(result.snmp);
                return false;
            }
        } else if (key == "snmpErrorStatus") {
            result.snmpErrorStatus = value.toInt();
        } else {
            *error = QStringLiteral("unknown fault \"%1\"").arg(key);
            return false;
        }
    }
    // 0 means that no status is forced, so it is exempt from the range. 404 passes, while 99 and
    // 600 are refused.
    if (result.status != 0 && (result.status < 100 || result.status > 599)) {
        *error = QStringLiteral("status %1 is no HTTP status").arg(result.status);
        return false;
    }
    if (result.latencyMs < 0) {
        *error = QStringLiteral("negative latency");
        return false;
    }
    for (const char *key :
         {"cutAfterBytes", "splitAfterBytes", "splitDelayMs", "cutUploadAfterBytes", "cutUploads",
          "installFailures", "uploadBytesPerSecond"}) {
        // This looks at the JSON and not at the result, where a given -1 could not be told from a
        // value that was never set. The negated comparison refuses negative numbers and, through
        // the fallback of -1, anything that is no number; 0 is accepted.
        if (json.contains(key) && !(json.value(key).toDouble(-1) >= 0)) {
            *error = QStringLiteral("%1 must be a number of at least 0").arg(key);
            return false;
        }
    }
    // The two sides differ when exactly one of the keys is present. A split needs both its
    // position and its delay, so both or neither must be given.
    if (json.contains("splitDelayMs") != json.contains("splitAfterBytes")) {
        *error = QStringLiteral("splitAfterBytes and splitDelayMs go together");
        return false;
    }
    *faults = result;
    return true;
}

QJsonObject Faults::toJson() const
{
    // Indexed by the numeric value of connect, so the order of the names must follow the order of
    // the enumerators.
    static const char *connectNames[] = {"normal", "refuse", "timeout"};
    // These fields are written even when they have no effect; the ones added below appear only
    // when set.
    QJsonObject json{
        {"connect", connectNames[int(connect)]},
        {"hang", hang},
        {"latencyMs", latencyMs},
        {"status", status},
        {"xml", xml},
        {"error", error},
        {"errorReply", errorReply},
        {"latin1", latin1},
        {"backupNoImage", backupNoImage},
        {"emptyBackupList", emptyBackupList},
        {"match", match},
        {"snmp", snmp},
        {"snmpErrorStatus", snmpErrorStatus},
    };
    if (chunked)
        json.insert("chunked", true);
    if (sessionAuthenticates)
        json.insert("sessionAuthenticates", true);
    if (protectDataPaths)
        json.insert("protectDataPaths", true);
    // Only when set: there is no number that means "never".
    if (cutAfterBytes >= 0)
        json.insert("cutAfterBytes", double(cutAfterBytes));
    if (splitAfterBytes >= 0) {
        // Both halves are written together because fromJson refuses one without the other.
        json.insert("splitAfterBytes", double(splitAfterBytes));
        json.insert("splitDelayMs", splitDelayMs);
    }
    if (cutUploadAfterBytes >= 0) {
        json.insert("cutUploadAfterBytes", double(cutUploadAfterBytes));
        json.insert("cutUploads", cutUploads);
    }
    if (offlineAfterCut)
        json.insert("offlineAfterCut", true);
    // A rate of 0 is accepted on reading but counts as no limit, so it is left out here and in
    // describe.
    if (uploadBytesPerSecond > 0)
        json.insert("uploadBytesPerSecond", double(uploadBytesPerSecond));
    if (installFailures > 0)
        json.insert("installFailures", installFailures);
    if (keepsVersion)
        json.insert("keepsVersion", true);
    return json;
}

QString Faults::describe() const
{
    // Collects the faults that match can restrict first, because the path is appended once to the
    // whole group. The device's own flags follow in a second list.
    QStringList parts;
    if (connect == Connect::Refuse)
        parts << "refuses connections";
    if (connect == Connect::Timeout)
        parts << "never completes a connection";
    if (hang)
        parts << "accepts and hangs";
    if (latencyMs > 0)
        parts << QStringLiteral("answers after %1 ms").arg(latencyMs);
    if (status != 0)
        parts << QStringLiteral("answers status %1").arg(status);
    if (!xml.isEmpty())
        parts << QStringLiteral("%1 XML").arg(xml);
    if (!error.isEmpty())
        parts << QStringLiteral("error \"%1\"").arg(error);
    if (!errorReply.isEmpty())
        parts << QStringLiteral("answers every request with error \"%1\"").arg(errorReply);
    if (latin1)
        parts << "Latin-1 XML";
    if (chunked)
        parts << "chunked replies";
    // Tested against 0 inclusively, since a cut after 0 bytes is a real fault, whereas a latency
    // or status of 0 means none.
    if (cutAfterBytes >= 0)
        parts << QStringLiteral("cut after %1 bytes").arg(cutAfterBytes);
    if (splitAfterBytes >= 0)
        parts << QStringLiteral("split after %1 bytes by %2 ms")
                     .arg(splitAfterBytes)
                     .arg(splitDelayMs);
    // The second placeholder takes either the offline remark or nothing: a limit of 1000 with
    // offlineAfterCut gives "uploads cut after 1000 bytes, then offline".
    if (cutUploadAfterBytes >= 0)
        parts << QStringLiteral("uploads cut after %1 bytes%2")
                     .arg(cutUploadAfterBytes)
                     .arg(offlineAfterCut ? QStringLiteral(", then offline") : QString());
    if (uploadBytesPerSecond > 0)
        parts << QStringLiteral("takes uploads at %1 bytes/s").arg(uploadBytesPerSecond);
    if (!snmp.isEmpty())
        parts << QStringLiteral("SNMP %1").arg(snmp);
    QString text = parts.join(", ");
    // A path alone is no fault, so it is mentioned only if something precedes it.
    if (!text.isEmpty() && !match.isEmpty())
        text += QStringLiteral(" (on %1)").arg(match);
    // Not bound to a path: listed after the match.
    QStringList deviceParts;
    if (backupNoImage)
        deviceParts << "backups leave no image";
    if (emptyBackupList)
        deviceParts << "empty backup list";
    if (sessionAuthenticates)
        deviceParts << "a session stands in for the password";
    if (protectDataPaths)
        deviceParts << "queues, drivers and backups want the password";
    if (installFailures > 0)
        deviceParts << QStringLiteral("the next %1 installations fail").arg(installFailures);
    if (keepsVersion)
        deviceParts << "installations leave the version as it was";
    // The comma is needed only between the two groups. A latency of 500 on "/backups/" with
    // backupNoImage gives "answers after 500 ms (on /backups/), backups leave no image"; with no
    // fault in either group the text stays empty.
    if (!deviceParts.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral(", ")) + deviceParts.join(", ");
    return text;
}
