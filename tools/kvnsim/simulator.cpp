/*
 * Brings a fleet up and takes it down again. start() works in order of need: the recorder opens
 * first because devices and servers are handed it, then the signing key, the devices, the update
 * server and, if an address is configured, the control server. The first failure ends the sequence
 * with the error text set, and whatever was already created stays until the destructor. describe()
 * reads the update server's configuration unconditionally, so it may be called only after start()
 * has succeeded.
 */
#include "simulator.h"

#include "controlserver.h"
#include "requestrecorder.h"
#include "simdevice.h"
#include "updateserver.h"
#include "updatesigner.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <sys/resource.h>

namespace {

// A thousand devices need two sockets each, plus their connections.
void raiseFileLimit()
{
    rlimit limit{};
    // Raises the soft limit to the hard one, which needs no privileges: 1024 of 4096 becomes 4096.
    // A failure is ignored, and start() goes on with the old limit.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace

Simulator::Simulator(const FleetConfig &fleet, const SimOptions &options, QObject *parent)
    : QObject(parent), m_fleet(fleet), m_options(options), m_signer(new UpdateSigner),
      m_recorder(new RequestRecorder(options.recordPath, options.recordLimit, this))
{
    // Filled in on the simulator's own copy of the options, so the context that start() builds for
    // the devices carries a directory.
    if (m_options.spoolDirectory.isEmpty())
        m_options.spoolDirectory = QDir::tempPath();
}

Simulator::~Simulator()
{
    // Devices and servers go first: they record into the recorder while closing.
    delete m_control;
    // The server holds a bare pointer to the signer. Left to QObject's child cleanup, it would
    // outlive the signer, because members are destroyed before the base class deletes its
    // children.
    delete m_updateServer;
    qDeleteAll(m_devices);
}

// Compares text, so the address must be written the way QHostAddress::toString() prints it. The
// first match in fleet order wins, and the result is null when there is none. The device stays
// owned by the simulator.
SimDevice *Simulator::device(const QString &address) const
{
    for (SimDevice *device : m_devices) {
        if (device->label() == address)
            return device;
    }
    return nullptr;
}

bool Simulator::prepareSigner(QString *error)
{
    // A configured key path means that key is loaded, and a failed load is an error. It does not
    // fall back to generating one.
    const bool ready = m_options.updateKeyPath.isEmpty()
                           ? m_signer->generate(error)
                           : m_signer->loadPrivateKey(m_options.updateKeyPath, error);
    if (!ready)
        return false;
    if (!m_options.publicKeyOutPath.isEmpty()) {
        QFile file(m_options.publicKeyOutPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(m_signer->publicKeyPem()) < 0) {
            *error = QStringLiteral("cannot write %1: %2")
                         .arg(m_options.publicKeyOutPath, file.errorString());
            return false;
        }
    }
    return true;
}

bool Simulator::start(QString *error)
{
    raiseFileLimit();
    if (!m_recorder->open(error) || !prepareSigner(error))
        return false;
    // Each device keeps its own copy of this context and of its state, so later changes to a
    // device do not reach m_fleet.
    DeviceContext context;
    context.recorder = m_recorder;
    context.httpPort = m_options.httpPort;
    context.snmpPort = m_options.snmpPort;
    context.spoolDirectory = m_options.spoolDirectory;
    for (const DeviceState &state : m_fleet.devices) {
        auto *device = new SimDevice(state, context, this);
        // Listed before it is started, so a device that fails to start is still deleted by the
        // destructor ahead of the recorder.
        m_devices.append(device);
        if (!device->start(error))
            return false;
    }
    m_updateServer = new UpdateServer(m_fleet.update, m_signer.get(), m_recorder, this);
    // The installer is read whole into memory before the server starts. An unreadable file
    // therefore fails the start-up instead of a later download.
    if (!m_options.installerPath.isEmpty()) {
        QFile installer(m_options.installerPath);
        if (!installer.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1: %2")
                         .arg(m_options.installerPath, installer.errorString());
            return false;
        }
        m_updateServer->setInstaller(installer.readAll());
    }
    if (!m_updateServer->start(error))
        return false;
    // A null address turns the control interface off. m_control then stays null, and describe()
    // leaves its line out.
    if (!m_options.controlAddress.isNull()) {
        m_control = new ControlServer(this, this);
        // Signal to signal: the request to quit is only passed on, and whoever owns the simulator
        // acts on it.
        connect(m_control, &ControlServer::quitRequested, this, &Simulator::quitRequested);
        if (!m_control->listen(m_options.controlAddress, m_options.controlPort, error))
            return false;
    }
    return true;
}

QString Simulator::describeDevice(const SimDevice *device)
{
    const DeviceState &state = device->state();
    QStringList notes;
    // The old protocol hides the session login note, as only one of the two is shown.
    if (state.protocol == DeviceState::Protocol::Old)
        notes << "old protocol";
    else if (state.requiresSessionLogin())
        notes << "session login";
    if (!state.password.isEmpty())
        notes << QStringLiteral("password \"%1\"").arg(state.password);
    const QString faults = state.faults.describe();
    if (!faults.isEmpty())
        notes << faults;
    // Stands only where there is nothing else to say. A current-protocol device with a password
    // shows just the password.
    if (notes.isEmpty())
        notes << "current protocol";
    return QStringLiteral("  %1  %2  %3  %4")
        .arg(state.address.toString(), -15)
        .arg(state.hostname, -10)
        .arg(state.swversion, -8)
        .arg(notes.join(", "));
}

QString Simulator::describe() const
{
    QStringList lines;
    lines << QStringLiteral("kvnsim: %1 devices (HTTP port %2, SNMP port %3)")
                 .arg(m_devices.size())
                 .arg(m_options.httpPort)
                 .arg(m_options.snmpPort);
    constexpr int listed = 32;
    for (int i = 0; i < m_devices.size() && i < listed; ++i)
        lines << describeDevice(m_devices[i]);
    // With 40 devices, 32 are listed and this line reports 8 more. With exactly 32 it is left out.
    // The address shown is that of the last device in fleet order.
    if (m_devices.size() > listed) {
        lines << QStringLiteral("  ... %1 more, up to %2")
                     .arg(m_devices.size() - listed)
                     .arg(m_devices.last()->label());
    }
    const UpdateServerConfig &update = m_updateServer->config();
    if (update.enabled) {
        lines << QStringLiteral("kvnsim: update server http://%1:%2/download/tools/ "
                                "(manager %3, device versions %4)")
                     .arg(update.address.toString())
                     .arg(update.port)
                     .arg(update.managerVersion, update.deviceVersions.join(' '));
    }
    if (m_control) {
        lines << QStringLiteral("kvnsim: control http://%1:%2/")
                     .arg(m_options.controlAddress.toString())
                     .arg(m_options.controlPort);
    }
    if (!m_options.recordPath.isEmpty())
        lines << QStringLiteral("kvnsim: recording requests to %1").arg(m_options.recordPath);
    if (!m_options.publicKeyOutPath.isEmpty())
        lines << QStringLiteral("kvnsim: update public key in %1").arg(m_options.publicKeyOutPath);
    return lines.join('\n');
}
