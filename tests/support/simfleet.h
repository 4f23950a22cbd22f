#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Runs kvnsim, the simulated device fleet, for one test program on the test's own
// address block (KVN_TEST_BLOCK, set by kvn_add_test(... BLOCK n): "127.0.n"), so that
// test programs can run side by side.
//
// Addresses of the block: devices from .2 upwards, the update server and the control
// interface on .1 (HTTP port 80 and 8000). Devices listen on the real ports, TCP 80 and
// UDP 161.
//
//     SimFleet fleet;
//     QVERIFY2(fleet.start(3), qPrintable(fleet.errorString()));   // three generated devices
//     // or: fleet.start(QJsonObject{{"devices", QJsonArray{QJsonObject{{"swversion",
//     "16.1.5"}}}}})
//     ... talk to SimFleet::deviceAddress(0) ...
//     QCOMPARE(fleet.requests(SimFleet::deviceAddress(0)).size(), 1);
//     fleet.setFaults(SimFleet::deviceAddress(0), {{"status", 500}});
//
// The fleet description is kvnsim's fleet file (see tools/kvnsim/README.md); devices
// without an "address" get .2, .3, ... in order. Every call below blocks until kvnsim has
// answered; none of them but requestsBeforeMarker runs an event loop. The destructor stops kvnsim.
//
// The calls that read kvnsim's state (requests, clearRequests, device, updateServer) fail
// the running test when the control interface does not answer, so that an empty answer
// never passes for "nothing was sent"; the calls that change it return false instead.
class SimFleet : public QObject
{
    Q_OBJECT
public:
    explicit SimFleet(QObject *parent = nullptr);
    ~SimFleet() override;

    // "127.0.n" from KVN_TEST_BLOCK; "127.0.250" when the variable is not set.
    static QString block();
    // The address of device index (0 is the block's .2).
    static QString deviceAddress(int index);
    static QString updateServerAddress();

    // Starts kvnsim with count generated devices (kvnsim --fleet N: the first twelve are
    // one of each kind, see the README) or with a fleet description, waits until every
    // listener is up, and returns true. On failure errorString() says why.
    bool start(int count);
    bool start(const QJsonObject &fleet);
    // Command-line options for the next start, e.g. {"--update-key", "key.pem"}.
    void setExtraArguments(const QStringList &arguments) { m_extraArguments = arguments; }
    // Sends SIGTERM and waits; true when kvnsim ended cleanly with exit code 0.
    bool stop();
    bool isRunning() const;
    QString errorString() const { return m_error; }
    // Everything kvnsim has printed so far (its listing, warnings).
    QString output();

    // The requests recorded since the start or since clearRequests(), oldest first;
    // optionally those of one device (its address, or "update" for the update server).
    // Each is an object with "seq", "time", "device", "peer", "protocol" ("http" or
    // "snmp"), "method", "uri", "headers" ([[name, value], ...]), "bodyLength",
    // "sha256" (hex of the body) and "complete".
    QJsonArray requests(const QString &device = QString());
    void clearRequests();
    // Sends "GET /binary/info?marker" to a device from a socket of the test's own, runs the
    // event loop until the device has answered it and returns the device's requests on
    // record without the marker: what the program had sent before it has arrived by then,
    // and the program's own event loop has run meanwhile (for a device with a latency
    // fault, past the moment its earlier answers fell due). Fails the running test when
    // the device does not answer.
    QJsonArray requestsBeforeMarker(const QString &device);
    // The JSON-lines file that holds every request of this run.
    QString recordPath() const;

    // A device's current state: its fleet-file entry plus "online", "bootTime",
    // "sessions", "backupActive" and "requiresSessionLogin".
    QJsonObject device(const QString &address);
    // Changes a device as a fleet-file entry would ({"swversion": "16.4.3"},
    // {"params": {"role": "DOMAIN"}}, {"backups": [...]}, ...).
    bool setDeviceState(const QString &address, const QJsonObject &change);
    // Replaces a device's faults: {} for none, {"connect": "refuse"}, {"hang": true},
    // {"latencyMs": 2000}, {"status": 404}, {"xml": "truncated"}, {"error": "disk full"},
    // {"snmp": "silent"}, ... with an optional "match" path prefix.
    bool setFaults(const QString &address, const QJsonObject &faults);
    bool reboot(const QString &address);

    QJsonObject updateServer();
    bool setUpdateServer(const QJsonObject &change);
    bool setUpdateServerFaults(const QJsonObject &faults);
    // PEM file of the public key that verifies the installer's ".sig" file.
    QString publicKeyPath() const;

    // One request to the control interface; false (and errorString()) unless it answered
    // 200. reply receives the JSON answer.
    bool control(const QByteArray &method, const QString &path, const QJsonObject &body,
                 QJsonObject *reply);

private:
    bool launch(const QStringList &fleetArguments);
    // A GET whose answer the test relies on; a failure fails the running test.
    QJsonObject query(const QString &path, bool *ok = nullptr);

    QProcess m_process;
    QTemporaryDir m_directory;
    QStringList m_extraArguments;
    QString m_error;
    QByteArray m_output;
    qint64 m_recordedBefore = 0;
};
