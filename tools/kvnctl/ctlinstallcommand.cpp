/*
 * Checks the image and the options of an installation, then makes one CtlInstallJob per host.
 * configure() fills m_options, from which createJob() makes the jobs; prepare() loads the image
 * into the same options again and answers with prepared(). The work on a device, and the decision
 * what a dry run reports, is left to the job.
 */
#include "ctlinstallcommand.h"

#include <QCommandLineParser>

namespace {

const QString dryRunOption = QStringLiteral("dry-run");
const QString forceOption = QStringLiteral("force");
const QString checkTimeOption = QStringLiteral("check-time");
// A day; longer is surely a typing error.
constexpr int maximumCheckSeconds = 24 * 60 * 60;

} // namespace

QString CtlInstallCommand::description() const
{
    return tr("Installs a software, firmware, patch, module or backup image on the devices.");
}

void CtlInstallCommand::addOptions(QCommandLineParser &parser)
{
    parser.addOption({dryRunOption, tr("List which devices would get the image, send nothing.")});
    parser.addOption({forceOption, tr("Install also on devices that already run its version.")});
    parser.addOption({checkTimeOption,
                      tr("Wait up to <seconds> for each device to report the new version "
                         "(default: the manager's setting, 600; 0: no check)."),
                      tr("seconds")});
}

bool CtlInstallCommand::configure(const QCommandLineParser &parser, QStringList positional,
                                  CtlContext &, QString *error)
{
    if (positional.isEmpty()) {
        *error = tr("install needs an image file");
        return false;
    }
    m_imagePath = positional.first();
    // A local problem, found before any device is asked.
    if (!m_options.image.load(m_imagePath)) {
        *error = tr("the image %1 cannot be installed: %2")
                     .arg(m_imagePath, m_options.image.errorString());
        return false;
    }
    m_options.dryRun = parser.isSet(dryRunOption);
    m_options.force = parser.isSet(forceOption);
    // Read now: the program's names, which settings are found by, are set.
    m_options.settings = InstallSettings();
    // The manager's setting is the default; --check-time replaces it for this run.
    m_options.checkTimeMs = m_options.settings.checkTimeMs();
    if (parser.isSet(checkTimeOption)) {
        bool ok = false;
        const int seconds = parser.value(checkTimeOption).toInt(&ok);
        // Text such as 10m is refused through ok. 0 is valid and turns the check off; the upper
        // limit of 86400 gives 86,400,000 ms, which still fits an int.
        if (!ok || seconds < 0 || seconds > maximumCheckSeconds) {
            *error = tr("--check-time takes seconds from 0 to %1").arg(maximumCheckSeconds);
            return false;
        }
        m_options.checkTimeMs = seconds * 1000;
    }
    return true;
}

QList<CtlColumn> CtlInstallCommand::columns() const
{
    // The keys from address to outcome are ones that CtlInstallJob puts into its fields. It also
    // sets kind and checked, which have no column here.
    return {{QStringLiteral("host"), tr("HOST")},
            {QStringLiteral("address"), tr("ADDRESS")},
            {QStringLiteral("protocol"), tr("PROTOCOL")},
            {QStringLiteral("from"), tr("FROM")},
            {QStringLiteral("to"), tr("TO")},
            {QStringLiteral("outcome"), tr("OUTCOME")},
            {QStringLiteral("result"), tr("RESULT")}};
}

void CtlInstallCommand::prepare(CtlContext &)
{
    // Read once more: the file may have changed since the options were read.
    if (!m_options.image.load(m_imagePath)) {
        // The failure goes out by the signal, as there is no return value, and the return keeps
        // prepared() to one emission per call.
        emit prepared(false, tr("the image %1 cannot be installed: %2")
                                 .arg(m_imagePath, m_options.image.errorString()));
        return;
    }
    emit prepared(true, QString());
}

CtlJob *CtlInstallCommand::createJob(const QString &host, CtlContext &)
{
    return new CtlInstallJob(host, m_options);
}
