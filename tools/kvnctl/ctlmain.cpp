/*
 * Turns a command line into one run of a subcommand. start() parses the arguments twice, fills
 * m_context with the options, hosts and output, and lets the command configure itself from it; a
 * mistake found on the way returns the usage status and the command is not run. The order of these
 * steps matters, since each one reads what the earlier ones left in the members. run() then only
 * connects signals and queues the command, and from there on either the command's done() or
 * stopEarly() ends the event loop.
 */
#include "ctlmain.h"

#include "base/version.h"
#include "ctlcommand.h"
#include "ctlcommands.h"
#include "ctloutput.h"
#include "ctlsignals.h"
#include "device/kvnrequest.h"
#include "ctlhosts.h"
#include "device/requestcontext.h"
#include "records/devicehistory.h"
#include "standardoutput.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr int usageExitCode = 2;
constexpr int maximumParallel = 32;
constexpr int maximumTimeoutSeconds = 3600;
// A day; longer is surely a typing error.
constexpr int maximumMaxTimeSeconds = 24 * 60 * 60;
// As shells report a process that a signal ended.
constexpr int signalExitBase = 128;

// A whole number within [low, high] or false.
bool readNumber(const QString &text, int low, int high, int *number)
{
    // toInt() leaves ok false for empty text, for "4x" and for a number too large for int. *number
    // is written even when the answer is false ("33" for --parallel stores 33), so a caller must
    // not go on with it then.
    bool ok = false;
    *number = text.toInt(&ok, 10);
    return ok && *number >= low && *number <= high;
}

} // namespace

// The option objects are members because both parsers in start() get the same ones, and
// readCommonOptions() and gatherHosts() look values up through them. An option built with a value
// name takes a value; the others are plain switches.
CtlMain::CtlMain(QObject *parent)
    : QObject(parent), m_commands(createCommands(this)),
      m_hostsOption(QStringLiteral("hosts"),
                    tr("Read hosts from FILE, one a line (\"#\" starts a comment)."), tr("FILE")),
      m_fromListOption(QStringLiteral("from-list"),
                       tr("Work on the devices of the manager's device list.")),
      m_groupOption(QStringLiteral("group"),
                    tr("Work on the devices of the group NAME of the manager's device list "
                       "(may be given more than once)."),
                    tr("NAME")),
      m_passwordFileOption(QStringLiteral("password-file"),
                           tr("Read passwords from FILE (lines \"host password\"; only its "
                              "owner may read it)."),
                           tr("FILE")),
      m_jsonOption(QStringLiteral("json"), tr("Write one JSON object per device and line.")),
      m_csvOption(QStringLiteral("csv"),
                  tr("Write the table's columns as comma-separated values (RFC 4180, UTF-8), "
                     "one record per device.")),
      m_parallelOption(QStringLiteral("parallel"),
                       tr("Work on N devices at once (1 to %1).").arg(maximumParallel),
                       QStringLiteral("N")),
      m_timeoutOption(QStringLiteral("timeout"),
                      tr("Give up on a device that sends nothing for SECONDS (default 60)."),
                      tr("SECONDS")),
      m_maxTimeOption(QStringLiteral("max-time"),
                      tr("Give up on a device that is not done after SECONDS in all."),
                      tr("SECONDS")),
      // Names without braces: lupdate stops reading an initializer list at them.
      m_quietOption(QStringList() << QStringLiteral("q") << QStringLiteral("quiet"),
                    tr("Print only what went wrong: the devices that failed, and errors.")),
      m_unorderedOption(QStringLiteral("unordered"),
                        tr("Print each device's result as soon as it is done, not in the "
                           "order of the hosts.")),
      m_versionOption(QStringLiteral("version"), tr("Show the version.")),
      m_helpOption(QStringList() << QStringLiteral("h") << QStringLiteral("help"),
                   tr("Show this help.")),
      m_signals(new CtlSignals(this))
{
}

void CtlMain::addCommonOptions(QCommandLineParser &parser) const
{
    // In this mode "-json" means --json and not the switches j, s, o and n in one word. "-q" and
    // "-h" still work, being names of their own.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions({m_hostsOption, m_fromListOption, m_groupOption, m_passwordFileOption,
                       m_jsonOption, m_csvOption, m_parallelOption, m_timeoutOption,
                       m_maxTimeOption, m_quietOption, m_unorderedOption, m_versionOption,
                       m_helpOption});
}

// Compares names exactly, upper and lower case included; an unknown name gives nullptr, which
// start() turns into a usage error.
CtlCommand *CtlMain::command(const QString &name) const
{
    for (CtlCommand *command : m_commands) {
        if (command->name() == name)
            return command;
    }
    return nullptr;
}

int CtlMain::printOnly(const QString &text) const
{
    // A help text that cannot be written is a failed run too (see main()).
    StandardOutput::write(text.toUtf8());
    return 0;
}

int CtlMain::usageError(const QString &message) const
{
    // Goes to standard error, so that a reader of standard output gets no message mixed into the
    // results.
    std::fprintf(stderr, "kvnctl: %s\n%s\n", qPrintable(message),
                 qPrintable(tr("Try \"kvnctl --help\" for more information.")));
    return usageExitCode;
}

QString CtlMain::generalHelp(QCommandLineParser &parser) const
{
    QString commands;
    for (const CtlCommand *command : m_commands) {
        // arg() with three texts fills the places in one pass, so a "%1" inside a synopsis would
        // stay as it is.
        commands += QStringLiteral("  %1 %2\n      %3\n")
                        .arg(command->name(), command->synopsis(), command->description());
    }
    parser.setApplicationDescription(
        tr("Works on KVN devices from the command line.\n\nCommands:\n%1\n"
           "\"kvnctl COMMAND --help\" describes a command and its options.\n"
           "Exit status: 0 every device succeeded, 1 some failed, 2 usage error or a local "
           "problem (nothing sent), 128 + N ended by signal N.")
            .arg(commands));
    // Changes the parser it is given, so call it once per parser: a second call would list COMMAND
    // twice.
    parser.addPositionalArgument(QStringLiteral("command"), tr("What to do."),
                                 tr("COMMAND [ARGUMENTS...]"));
    return parser.helpText();
}

bool CtlMain::readCommonOptions(const QCommandLineParser &parser, CtlCommand *command,
                                QString *error)
{
    m_context.json = parser.isSet(m_jsonOption);
    m_context.csv = parser.isSet(m_csvOption);
    if (m_context.json && m_context.csv) {
        *error = tr("--json and --csv exclude each other");
        return false;
    }
    m_context.quiet = parser.isSet(m_quietOption);
    m_context.unordered = parser.isSet(m_unorderedOption);
    // The command's own default stands unless --parallel replaces it below.
    m_context.parallel = command->defaultParallel();
    if (parser.isSet(m_parallelOption) &&
        !readNumber(parser.value(m_parallelOption), 1, maximumParallel, &m_context.parallel)) {
        *error = tr("--parallel takes a number from 1 to %1").arg(maximumParallel);
        return false;
    }
    if (parser.isSet(m_timeoutOption)) {
        int seconds = 0;
        if (!readNumber(parser.value(m_timeoutOption), 1, maximumTimeoutSeconds, &seconds)) {
            *error =
                tr("--timeout takes a number of seconds from 1 to %1").arg(maximumTimeoutSeconds);
            return false;
        }
        // Set on the class and not on one request, so it must happen before the command starts its
        // work. At most 3600 s, 3,600,000 ms, which an int holds.
        KVNRequest::setIdleTimeout(seconds * 1000);
    }
    if (parser.isSet(m_maxTimeOption)) {
        int seconds = 0;
        if (!readNumber(parser.value(m_maxTimeOption), 1, maximumMaxTimeSeconds, &seconds)) {
            *error =
                tr("--max-time takes a number of seconds from 1 to %1").arg(maximumMaxTimeSeconds);
            return false;
        }
        // The limit of one day gives 86,400,000 ms, still well within an int.
        m_context.maxTimeMs = seconds * 1000;
    }
    // Comes last, so that a mistake in the options above is reported before the file is opened.
    // loadFile() gets the error text to fill in itself.
    if (parser.isSet(m_passwordFileOption) &&
        !m_passwords.loadFile(parser.value(m_passwordFileOption), error))
        return false;
    return true;
}

bool CtlMain::gatherHosts(const QCommandLineParser &parser, const QStringList &hostArguments,
                          QString *error)
{
    // The sources add up: arguments, file, saved list and groups may be given together and go into
    // the same collection. The first one that fails ends the gathering, and the context's hosts
    // are then left as they were.
    CtlHosts hosts;
    if (!hosts.addArguments(hostArguments, error))
        return false;
    if (parser.isSet(m_hostsOption) && !hosts.addFile(parser.value(m_hostsOption), error))
        return false;
    if (parser.isSet(m_fromListOption) && !hosts.addSavedList(error))
        return false;
    if (parser.isSet(m_groupOption) && !hosts.addSavedGroups(parser.values(m_groupOption), error))
        return false;
    m_context.hosts = hosts.hosts();
    // Kept apart from m_passwords for now; start() adds them later as a fallback.
    m_savedPasswords = hosts.savedPasswords();
    return true;
}

int CtlMain::start(const QStringList &arguments)
{
    // First the command's name: its options are only known once it is chosen.
    QCommandLineParser first;
    addCommonOptions(first);
    // The result is ignored on purpose: the subcommand's own options are still unknown here and
    // would count as errors. The common options are known, so in "--parallel 4 NAME HOST" the 4 is
    // taken as a value and NAME is the first positional word.
    first.parse(arguments);
    const QString name = first.positionalArguments().value(0);
    // value(0) is empty when there is no positional word at all. Only then do --help and --version
    // speak for the whole program, help first if both are given.
    if (name.isEmpty()) {
        if (first.isSet(m_helpOption))
            return printOnly(generalHelp(first));
        if (first.isSet(m_versionOption))
            return printOnly(QStringLiteral("kvnctl %1\n").arg(displayVersion()));
        return usageError(tr("no command given"));
    }
    // Needs this->, because the new variable already hides the method of the same name.
    CtlCommand *command = this->command(name);
    if (command == nullptr)
        return usageError(tr("unknown command \"%1\"").arg(name));

    QCommandLineParser parser;
    addCommonOptions(parser);
    // Has to come before the second parse, which is strict: an option that neither list knows is
    // now a usage error.
    command->addOptions(parser);
    parser.setApplicationDescription(command->description());
    parser.addPositionalArgument(name, command->description(),
                                 name + QLatin1Char(' ') + command->synopsis());
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    // Answered before the option values are checked, so "--parallel 99 --help" still prints the
    // help.
    if (parser.isSet(m_helpOption))
        return printOnly(parser.helpText());
    if (parser.isSet(m_versionOption))
        return printOnly(QStringLiteral("kvnctl %1\n").arg(displayVersion()));

    QString error;
    if (!readCommonOptions(parser, command, &error))
        return usageError(error);
    // Drops the command's name, the first positional word.
    QStringList positional = parser.positionalArguments().mid(1);
    QStringList hostArguments;
    // With one leading argument, the words "a b c" give "a" to the command and "b", "c" as hosts.
    // With too few words mid() returns an empty list, so configure() sees the short list. A
    // command that takes no hosts gets all the words.
    if (command->takesHosts()) {
        hostArguments = positional.mid(command->leadingArguments());
        positional = positional.mid(0, command->leadingArguments());
    }
    if (!gatherHosts(parser, hostArguments, &error))
        return usageError(error);

    m_context.progressToTerminal = ::isatty(STDERR_FILENO) == 1;
    // Needs the format and quiet options read above, and must exist before openRecords() and
    // run(), which both use it.
    m_context.output =
        new CtlOutput(m_context.json  ? CtlOutput::Json
                      : m_context.csv ? CtlOutput::Csv
                                      : CtlOutput::Table,
                      m_context.progressToTerminal, m_context.quiet, this);
    // A pointer to the member, so passwords added further down are seen through it too.
    m_context.passwords = &m_passwords;
    // Runs before the check for hosts, so a mistake in the command's own options is reported
    // first.
    if (!command->configure(parser, positional, m_context, &error))
        return usageError(error);
    if (command->needsHosts() && m_context.hosts.isEmpty())
        return usageError(tr("no host given"));

    // Devices are reached as the manager reaches them: through its proxy, if it has one.
    RequestContext::instance().loadProxy();
    // The fallback goes in before apply(), so that the saved passwords are there when the hosts
    // get theirs.
    m_passwords.addFallback(m_savedPasswords);
    m_passwords.apply(m_context.hosts);
    PasswordSource::installPrompt();
    // Before run(), so that the records are in place when the first device is worked on.
    openRecords(command);
    run(command);
    return -1;
}

void CtlMain::run(CtlCommand *command)
{
    // Connected before the start is queued, so that a command that is done at once still sets the
    // exit status.
    connect(command, &CtlCommand::done, this, [](int code) { QCoreApplication::exit(code); });
    connect(m_signals, &CtlSignals::arrived, this, [this, command](int signal) {
        // SIGINT is signal 2, so the process exits with 128 + 2 = 130.
        stopEarly(command, signalExitBase + signal,
                  tr("interrupted by %1").arg(CtlSignals::name(signal)));
    });
    // Queued: the failed write may have come from inside a job's own signal, and the
    // jobs go with the stop. main() prints why.
    connect(
        m_context.output, &CtlOutput::writeFailed, this,
        [this, command] { stopEarly(command, 1, QString()); }, Qt::QueuedConnection);
    // From the event loop, so that a command that ends at once still ends the loop; not
    // once a signal that came during the start has stopped it.
    QTimer::singleShot(0, command, [this, command] {
        if (!m_stopped)
            command->run(m_context);
    });
}

void CtlMain::openRecords(CtlCommand *command)
{
    // Such a command leaves the shared records unset, as does a failed open() below.
    if (!command->usesRecords())
        return;
    if (m_records.open(command->recordsDirectory())) {
        // Hands out a pointer to the member: this object has to outlive the work that writes rows.
        RecordsDatabase::setShared(&m_records);
        // A row lost later (another writer held the records too long) is said as it happens.
        connect(DeviceHistory::instance(), &DeviceHistory::appendFailed, this,
                [this](const QString &device, const QString &error) {
                    m_context.output->error(
                        tr("kvnctl: the history lost the row of %1: %2").arg(device, error));
                });
        return;
    }
    // Said once: the devices' work matters more than its record.
    std::fprintf(stderr, "kvnctl: %s\n",
                 qPrintable(tr("the history is not recorded: %1").arg(m_records.errorString())));
}

void CtlMain::stopEarly(CtlCommand *command, int exitCode, const QString &why)
{
    // Set before anything else, so that a start still waiting in the event loop does not run the
    // command after its stop.
    m_stopped = true;
    // Cut before stop(), so that a done() sent while stopping cannot replace exitCode, and a
    // second signal or failed write does not come back in here.
    command->disconnect(this);
    m_signals->disconnect(this);
    m_context.output->disconnect(this);
    const QStringList unfinished = command->stop(m_context);
    if (!why.isEmpty()) {
        // With "a" and "b" not done, the line ends in "left unfinished: a, b". An empty reason, as
        // after a failed write, prints nothing here.
        m_context.output->error(unfinished.isEmpty()
                                    ? tr("kvnctl: %1").arg(why)
                                    : tr("kvnctl: %1; left unfinished: %2")
                                          .arg(why, unfinished.join(QStringLiteral(", "))));
    }
    QCoreApplication::exit(exitCode);
}
