// kvnsim: a fleet of simulated KVN devices and the maker's update server on loopback
// addresses. See README.md beside this file.
#include "fleetconfig.h"
#include "fleetgenerator.h"
#include "simulator.h"
#include "unixsignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include <cstdio>

namespace {

bool parseHostPort(const QString &text, quint16 defaultPort, QHostAddress *address, quint16 *port)
{
    const QString host = text.section(':', 0, 0);
    const QString portText = text.section(':', 1);
    *address = QHostAddress(host);
    // Stays true when no port is given, since toUInt is then not called.
    bool ok = true;
    *port = portText.isEmpty() ? defaultPort : quint16(portText.toUInt(&ok));
    return ok && address->protocol() == QAbstractSocket::IPv4Protocol;
}

// Returns the exit status, so that main can report and leave in one statement.
int fail(const QString &message)
{
    std::fprintf(stderr, "kvnsim: %s\n", qPrintable(message));
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    // Must exist before the parser processes its arguments and before the objects that need its
    // event loop.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("kvnsim");

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "A fleet of simulated KVN devices (HTTP on port 80, SNMP on port 161, each on its own "
        "loopback address) and the maker's update server.");
    parser.addHelpOption();
    // Entries with a value name take a value, the others are plain flags. A default is returned by
    // value() but does not make isSet() true, which the code below uses to tell whether an option
    // was given.
    parser.addOptions({
        {"fleet", "N plausible devices of mixed kinds, or a fleet file (JSON).", "N|FILE", "12"},
        {"base", "Address of the first device; the others follow.", "ADDR", "127.0.0.2"},
        {"healthy", "With a number for --fleet: only healthy current-protocol devices."},
        {"update-server", "Address of the update server (default: .1 of the devices' block).",
         "ADDR[:PORT]"},
        {"no-update-server", "Run no update server."},
        {"control",
         "Address of the control interface (default: .1 of the block, port 8000); "
         "\"none\" for none.",
         "ADDR[:PORT]"},
        {"record", "Append every request received to FILE as JSON lines.", "FILE"},
        {"record-limit", "Requests the control interface keeps in memory.", "N", "100000"},
        {"update-key", "Ed25519 private key (PEM) that signs the installer.", "PEM"},
        {"update-public-key-out", "Write the installer key's public key (PEM) to FILE.", "FILE"},
        {"installer", "Serve FILE as the manager installer.", "FILE"},
        {"manager-version", "The manager version the update server announces.", "V"},
        {"http-port", "TCP port of the devices' web servers.", "PORT", "80"},
        {"snmp-port", "UDP port of the devices' SNMP agents.", "PORT", "161"},
        {"spool-dir", "Directory for uploaded install images.", "DIR"},
        {"quiet", "Print only the ready line."},
    });
    // Handles --help and unknown options itself by ending the program.
    parser.process(app);

    // Checked first because both ways of making the fleet start from this address.
    const QHostAddress base(parser.value("base"));
    if (base.protocol() != QAbstractSocket::IPv4Protocol)
        return fail(QStringLiteral("--base %1 is no IPv4 address").arg(parser.value("base")));

    FleetConfig fleet;
    QString error;
    const QString fleetArgument = parser.value("fleet");
    bool isCount = false;
    // Anything that is not an integer is taken as a file name, so a fleet file called "12" has to
    // be given as "./12".
    const int count = fleetArgument.toInt(&isCount);
    if (isCount) {
        if (count < 0 || count > 65000)
            return fail(QStringLiteral("--fleet %1 is out of range").arg(count));
        // The only use of --healthy; with a fleet file the flag changes nothing.
        fleet = FleetGenerator::generate(count, base, parser.isSet("healthy"));
    } else {
        QFile file(fleetArgument);
        if (!file.open(QIODevice::ReadOnly))
            return fail(
                QStringLiteral("cannot read %1: %2").arg(fleetArgument, file.errorString()));
        if (!FleetConfig::fromJson(file.readAll(), base, &fleet, &error))
            return fail(error);
    }

    const quint32 block = base.toIPv4Address() & 0xFFFFFF00;
    // Applied after the fleet is made, so the command line overrides what a fleet file says.
    if (parser.isSet("update-server") && !parseHostPort(parser.value("update-server"), 80,
                                                        &fleet.update.address, &fleet.update.port))
        return fail("--update-server needs ADDR[:PORT]");
    // The default fills in only if neither the option nor the fleet has set an address.
    if (fleet.update.address.isNull())
        fleet.update.address = QHostAddress(block | 1);
    // The flag can only switch the server off; without it the fleet's own setting stands.
    if (parser.isSet("no-update-server"))
        fleet.update.enabled = false;
    if (parser.isSet("manager-version")) {
        // Three dot-separated numbers are required: "2.10.3" passes, "2.10" does not.
        static const QRegularExpression version("^\\d+\\.\\d+\\.\\d+$");
        if (!version.match(parser.value("manager-version")).hasMatch())
            return fail("--manager-version needs major.minor.patch");
        fleet.update.managerVersion = parser.value("manager-version");
    }
    // Runs after the overrides above, so it sees the settings that will really be used.
    if (!fleet.validate(&error))
        return fail(error);

    SimOptions options;
    // Set first as the default; the branches below replace it only when --control is given.
    options.controlAddress = QHostAddress(block | 1);
    // "none" has to be caught before parseHostPort, which would refuse it as an address. It leaves
    // a null address in the options.
    if (parser.value("control") == "none")
        options.controlAddress = QHostAddress();
    else if (parser.isSet("control") &&
             !parseHostPort(parser.value("control"), 8000, &options.controlAddress,
                            &options.controlPort))
        return fail("--control needs ADDR[:PORT]");
    options.httpPort = quint16(parser.value("http-port").toUInt());
    options.snmpPort = quint16(parser.value("snmp-port").toUInt());
    options.recordPath = parser.value("record");
    // A zero, negative or non-numeric limit becomes 1.
    options.recordLimit = qMax(1, parser.value("record-limit").toInt());
    options.spoolDirectory = parser.value("spool-dir");
    options.updateKeyPath = parser.value("update-key");
    options.publicKeyOutPath = parser.value("update-public-key-out");
    options.installerPath = parser.value("installer");
    options.quiet = parser.isSet("quiet");

    UnixSignals unixSignals;
    // Declared after app and therefore destroyed before it, while the application object still
    // exists.
    Simulator simulator(fleet, options);
    QObject::connect(&unixSignals, &UnixSignals::terminationRequested, &app,
                     [](int) { QCoreApplication::quit(); });
    // Like a termination signal, this makes app.exec() return, so main ends normally and the
    // simulator's destructor runs.
    QObject::connect(&simulator, &Simulator::quitRequested, &app, &QCoreApplication::quit);
    if (!simulator.start(&error))
        return fail(error);
    if (!options.quiet)
        std::printf("%s\n", qPrintable(simulator.describe()));
    // Printed even with --quiet, and only once start has succeeded, so a script can wait for it.
    // The flush matters when stdout is a pipe, where the line would otherwise stay in the buffer.
    std::printf("kvnsim: ready\n");
    std::fflush(stdout);

    const int result = app.exec();
    if (!options.quiet)
        std::printf("kvnsim: stopped\n");
    return result;
}
