#pragma once

#include "ctlfleetpoller.h"

#include <QByteArray>
#include <QList>

// The exporter's page: the last poll of the fleet in the Prometheus text format (version
// 0.0.4), one series per device and metric, labelled with the device's host.
namespace CtlMetrics {

// What a scrape gets before the first poll has ended: the poll counter alone.
QByteArray render();
QByteArray render(const QList<CtlFleetPoller::Sample> &samples, qint64 durationMs, int failures,
                  const QDateTime &endedAt, quint64 polls);
// A label value as the text format writes it: backslash, double quote and line feed escaped.
QByteArray labelValue(const QString &text);

} // namespace CtlMetrics
