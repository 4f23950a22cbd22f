/*
 * Builds the exporter's page as one byte string, metric by metric. family() writes a metric's
 * heading, then a loop over the samples writes its lines, so the samples are walked once per
 * metric: the format wants the lines of one metric together. kvn_up has a line for every sample;
 * the other metrics per device leave out a device that has no value for them.
 */
#include "ctlmetrics.h"

#include <QDateTime>

namespace CtlMetrics {
namespace {

QByteArray number(double value)
{
    // Fifteen digits keep a time in seconds with its milliseconds: 1700000000.123 stays so, where
    // the default six would give 1.7e+09.
    return QByteArray::number(value, 'g', 15);
}

// Call it once per metric and page, just before the metric's lines. The help text is written as it
// stands, so it must hold no backslash or line feed.
void family(QByteArray &out, const char *name, const char *type, const char *help)
{
    out += QByteArray("# HELP ") + name + ' ' + help + '\n';
    out += QByteArray("# TYPE ") + name + ' ' + type + '\n';
}

// Leaves out the braces, so that kvn_info can add its further labels after the host.
QByteArray hostLabel(const CtlFleetPoller::Sample &sample)
{
    return "host=\"" + labelValue(sample.host) + '"';
}

// Shared by both pages, so that the counter has the same name and type before and after the first
// poll.
void pollCounter(QByteArray &out, quint64 polls)
{
    family(out, "kvn_polls_total", "counter", "Polls of the fleet completed since the start.");
    out += "kvn_polls_total " + QByteArray::number(polls) + '\n';
}

} // namespace

QByteArray labelValue(const QString &text)
{
    QByteArray value;
    const QByteArray utf8 = text.toUtf8();
    value.reserve(utf8.size());
    for (const char c : utf8) {
        if (c == '\\')
            value += "\\\\";
        else if (c == '"')
            value += "\\\"";
        else if (c == '\n')
            value += "\\n";
        else
            value += c;
    }
    return value;
}

QByteArray render()
{
    QByteArray out;
    pollCounter(out, 0);
    return out;
}

QByteArray render(const QList<CtlFleetPoller::Sample> &samples, qint64 durationMs, int failures,
                  const QDateTime &endedAt, quint64 polls)
{
    QByteArray out;
    family(out, "kvn_up", "gauge",
           "Whether the device answered the last poll as the manager needs it (1) or not (0).");
    for (const CtlFleetPoller::Sample &sample : samples) {
        out += "kvn_up{" + hostLabel(sample) + "} " +
               (sample.state == DeviceState::Ok ? "1" : "0") + '\n';
    }

    family(out, "kvn_info", "gauge",
           "The device's name, software, firmware and hardware type as labels; always 1.");
    for (const CtlFleetPoller::Sample &sample : samples) {
        // A device that is not Ok has its kvn_up of 0 but no labels to show.
        if (sample.state != DeviceState::Ok)
            continue;
        const auto value = [&sample](const char *key) {
            return labelValue(sample.parameters.value(QLatin1String(key)));
        };
        out += "kvn_info{" + hostLabel(sample) + ",name=\"" + value("hostname") +
               "\",software=\"" + value("swversion") + "\",firmware=\"" + value("fwversion") +
               "\",type=\"" + value("hwversion") + "\"} 1\n";
    }

    family(out, "kvn_backup_images", "gauge", "Backup images stored on the device.");
    for (const CtlFleetPoller::Sample &sample : samples) {
        // A negative count means there is none to report; 0 is a real value and gets its line.
        if (sample.backupImages >= 0)
            out += "kvn_backup_images{" + hostLabel(sample) + "} " +
                   QByteArray::number(sample.backupImages) + '\n';
    }

    family(out, "kvn_newest_backup_timestamp_seconds", "gauge",
           "When the device's newest backup image was made (the device's clock read as UTC).");
    for (const CtlFleetPoller::Sample &sample : samples) {
        // An invalid time would otherwise be written as if it were a real moment.
        if (sample.newestBackup.isValid())
            out += "kvn_newest_backup_timestamp_seconds{" + hostLabel(sample) + "} " +
                   QByteArray::number(sample.newestBackup.toSecsSinceEpoch()) + '\n';
    }

    family(out, "kvn_poll_duration_seconds", "gauge", "How long the last poll of the fleet took.");
    // Divided as double: 1234 ms gives 1.234, where whole numbers would give 1.
    out += "kvn_poll_duration_seconds " + number(double(durationMs) / 1000.0) + '\n';
    family(out, "kvn_poll_errors", "gauge",
           "Devices whose summary or backup list failed in the last poll.");
    out += "kvn_poll_errors " + QByteArray::number(failures) + '\n';
    family(out, "kvn_poll_timestamp_seconds", "gauge", "When the last poll of the fleet ended.");
    out += "kvn_poll_timestamp_seconds " + number(double(endedAt.toMSecsSinceEpoch()) / 1000.0) +
           '\n';
    pollCounter(out, polls);
    return out;
}

} // namespace CtlMetrics
