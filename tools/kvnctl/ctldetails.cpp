/*
 * Fetches the details of each host and prints them as indented text instead of a table. run()
 * installs text() as the output's renderer and leaves the rest to the base class, which calls
 * createJob() for each host. text() reads the field names that CtlDetailsJob::fieldsOf() writes,
 * so a key changed there has to change here too.
 */
#include "ctldetails.h"

#include "ctlcontext.h"
#include "ctldetailsjob.h"
#include "ctloutput.h"

#include <QJsonArray>

namespace {

QByteArray indented(const QString &key, const QJsonValue &value)
{
    return "  " + key.toUtf8() + " = " + CtlOutput::cellText(value).toUtf8() + '\n';
}

// name = value lines of an object, in name order, without the keys already shown.
QByteArray block(const QJsonObject &object, const QStringList &skip)
{
    QByteArray lines;
    // QJsonObject iterates in key order, which gives sorted lines without a sort.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!skip.contains(it.key()))
            lines += indented(it.key(), it.value());
    }
    return lines;
}

} // namespace

QString CtlDetails::synopsis() const
{
    return tr("HOST...");
}

QString CtlDetails::description() const
{
    return tr("Shows a device's settings, queues and drivers.");
}

bool CtlDetails::configure(const QCommandLineParser &, QStringList, CtlContext &, QString *)
{
    return true;
}

QList<CtlColumn> CtlDetails::columns() const
{
    return {{QStringLiteral("host"), tr("HOST")}, {QStringLiteral("result"), tr("RESULT")}};
}

CtlJob *CtlDetails::createJob(const QString &host, CtlContext &)
{
    return new CtlDetailsJob(host);
}

void CtlDetails::run(CtlContext &context)
{
    // The renderer has to be in place before the base run(), since results may be printed before
    // that call returns.
    context.output->setTextRenderer(&CtlDetails::text);
    CtlCommand::run(context);
}

QByteArray CtlDetails::text(const CtlResult &result)
{
    const QString host = CtlOutput::cellText(result.host);
    if (!result.ok) {
        return tr("%1: error %2: %3\n")
            .arg(host)
            .arg(result.code)
            .arg(CtlOutput::cellText(result.error))
            .toUtf8();
    }
    QByteArray text = tr("device: %1\n").arg(host).toUtf8();
    // A missing field reads as an empty object or array, so its part is just left out.
    text += block(result.fields.value(QStringLiteral("parameters")).toObject(), {});
    for (const QJsonValue &queue : result.fields.value(QStringLiteral("queues")).toArray()) {
        const QJsonObject object = queue.toObject();
        text += tr("queue: %1\n")
                    .arg(CtlOutput::cellText(object.value(QStringLiteral("name"))))
                    .toUtf8();
        // The name is skipped because the heading has shown it: a queue q1 gives "queue: q1" and
        // then its other fields, from comment to uri.
        text += block(object, {QStringLiteral("name")});
    }
    for (const QJsonValue &driver : result.fields.value(QStringLiteral("drivers")).toArray()) {
        const QJsonObject object = driver.toObject();
        text += tr("driver: %1\n")
                    .arg(CtlOutput::cellText(object.value(QStringLiteral("name"))))
                    .toUtf8();
        text += block(object, {QStringLiteral("name")});
    }
    return text;
}
