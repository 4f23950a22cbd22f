/*
 * Builds a made-up fleet from constant tables, without any randomness, so the same count, base and
 * flag give the same devices. A device's index selects its table row, which sets versions, type,
 * password, protocol and faults. The same index, taken modulo small numbers, then varies the
 * settings, queues, driver files and backups. Fields left empty here are filled by
 * FleetConfig::completeDefaults once all addresses are known.
 */
#include "fleetgenerator.h"

#include <QJsonDocument>

namespace {

// One table row: the properties in which generated devices differ by kind. The faults text goes
// through Faults::fromJson, so its keys must be ones that function knows.
struct Kind
{
    const char *swversion;
    const char *fwversion;
    int type;
    const char *password;
    bool old;
    const char *faults; // JSON
};

// Order matters: the row number is the device index for the first devices, and repeatedKinds
// refers to rows by position. A row inserted near the top shifts both.
const Kind mixedKinds[] = {
    {"16.1.5", "16.0.3", 243, "", false, "{}"},
    {"16.4.2", "16.0.3", 243, "secret", false, "{}"},
    {"15.1.9", "15.0.2", 239, "secret", false, "{}"},
    {"11.6.20", "11.2.0", 153, "", true, "{}"},
    {"15.4.2", "15.0.2", 241, "admin", false, "{}"},
    {"16.1.5", "16.0.3", 243, "", false, R"({"connect": "refuse"})"},
    {"16.1.5", "16.0.3", 243, "", false, R"({"connect": "timeout"})"},
    {"16.1.5", "16.0.3", 243, "", false, R"({"hang": true})"},
    {"16.1.5", "16.0.3", 243, "", false, R"({"latencyMs": 3000})"},
    {"16.1.4", "16.0.3", 243, "", false, R"({"status": 500})"},
    {"16.1.3", "16.0.3", 243, "", false, R"({"xml": "malformed", "snmp": "silent"})"},
    {"16.0.7", "16.0.3", 243, "", false, R"({"error": "disk full", "snmp": "error-status"})"},
};
constexpr int mixedCount = int(sizeof(mixedKinds) / sizeof(mixedKinds[0]));
// Rows of mixedKinds without faults, used again for later devices. The modulo 5 in device() must
// match the number of entries here, as the 4 there must match healthyKinds.
const int repeatedKinds[] = {0, 1, 2, 3, 4};

const Kind healthyKinds[] = {
    {"16.1.5", "16.0.3", 243, "", false, "{}"},
    {"16.0.7", "16.0.3", 243, "", false, "{}"},
    {"15.1.9", "15.0.2", 239, "", false, "{}"},
    {"15.0.3", "15.0.2", 241, "", false, "{}"},
};

const char *roles[] = {"USER", "DOMAIN", "ADS"};
const char *bakdays[] = {"135", "67", "1234567", ""};

} // namespace

FleetConfig FleetGenerator::generate(int count, const QHostAddress &base, bool healthy)
{
    FleetConfig fleet;
    const quint32 first = base.toIPv4Address();
    for (int i = 0; i < count; ++i)
        fleet.devices.append(device(i, QHostAddress(first + quint32(i)), healthy));
    fleet.completeDefaults();
    return fleet;
}

DeviceState FleetGenerator::device(int index, const QHostAddress &address, bool healthy)
{
    // In a mixed fleet index 11 is the last row used directly; index 12 starts again at row 0, 16
    // takes row 4 and 17 row 0 again.
    const Kind &kind = healthy              ? healthyKinds[index % 4]
                       : index < mixedCount ? mixedKinds[index]
                                            : mixedKinds[repeatedKinds[(index - mixedCount) % 5]];
    DeviceState device;
    device.address = address;
    device.hostname = QStringLiteral("kvn-%1").arg(index + 1, 4, 10, QChar('0'));
    device.swversion = QString::fromLatin1(kind.swversion);
    device.fwversion = QString::fromLatin1(kind.fwversion);
    device.type = kind.type;
    device.password = QString::fromLatin1(kind.password);
    device.protocol = kind.old ? DeviceState::Protocol::Old : DeviceState::Protocol::Current;
    QString error;
    Faults::fromJson(QJsonDocument::fromJson(kind.faults).object(), &device.faults, &error);
    addContents(&device, index);
    return device;
}

void FleetGenerator::addContents(DeviceState *device, int index)
{
    const QString role = QString::fromLatin1(roles[index % 3]);
    device->params.insert("role", role);
    device->params.insert("workgroup", role == "USER" ? "WORKGROUP" : "KVNDOM");
    // Only domain roles get a controller and a join status: index 1 (DOMAIN) is joined, index 2
    // (ADS) is not, and index 3 is USER again and has neither.
    if (role != "USER") {
        device->params.insert("dc", "dc1.kvn.test");
        device->params.insert("joinstatus", index % 2 ? "joined" : "not joined");
    }
    if (role == "ADS")
        device->params.insert("adsdomain", "KVN.TEST");
    device->params.insert("mail-level", QString::number(index % 4));
    device->params.insert("bakdays", QString::fromLatin1(bakdays[index % 4]));
    device->params.insert("#jobs", QString::number(index % 5));

    QueueRecord laser;
    laser.params = {
        {"name", QStringLiteral("Laser%1").arg(index + 1)},
        {"printer-info", "R&D printer, 2nd floor"},
        {"printer-location", "Building A"},
        {"device-uri", QStringLiteral("socket://192.0.2.%1:9100").arg(10 + index % 200)},
        {"driver", "HP LaserJet 4"},
        {"raw-port", QString::number(9100 + index % 3)},
        {"thinprint-id", QString::number(index + 1)},
        {"thinprint-class", "Laser"},
        {"thinprint-driver", "TP Output Gateway"}};
    laser.data = "AAECAwQFBgc=";
    laser.secdesc = "O:BAG:DUD:(A;;LCSWSDRCWDWO;;;WD)";
    // The copy keeps whatever is not overridden below, so both queues of a device share the device
    // URI, raw port, thinprint-id, data and security descriptor.
    QueueRecord colour = laser;
    colour.setParam("name", QStringLiteral("Colour%1").arg(index + 1));
    colour.setParam("printer-info", "Colour copier");
    colour.setParam("driver", "Kyocera FS-C5100");
    device->printers = {laser, colour};

    DriverRecord hp;
    // Driver names must equal the "driver" values of the queues above, or a queue would name a
    // driver the device does not list.
    hp.name = "HP LaserJet 4";
    hp.files = {"hpljdrv.dll", "hpljui.dll", "unidrv.hlp"};
    hp.data = "hpljdrv.dll,hpljui.dll";
    hp.init = "";
    DriverRecord kyocera;
    kyocera.name = "Kyocera FS-C5100";
    kyocera.environment = "Windows x64";
    kyocera.files = {"kyfsc.dll", "unidrv.hlp"};
    kyocera.data = "kyfsc.dll";
    device->drivers = {hp, kyocera};
    const quint32 time = 1700000000u + quint32(index) * 60;
    // Every file named by either driver needs an entry here. unidrv.hlp belongs to both drivers
    // but is stored once.
    for (const char *name : {"hpljdrv.dll", "hpljui.dll", "unidrv.hlp", "kyfsc.dll"}) {
        device->files.insert(
            name, DriverFile::generate(QString::fromLatin1(name), time, 4096 + 1024 * (index % 4)));
    }

    // Index 0 gets no backup, index 1 one and index 2 two, then the pattern repeats, so empty and
    // filled lists both occur.
    for (int b = 0; b < index % 3; ++b)
        device->backups << QStringLiteral("backup-2026-11-%1-02-00-1").arg(20 + b);
}
