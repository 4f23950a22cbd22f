#include "device/deviceversion.h"

#include <QRegularExpression>

namespace {

bool readVersion(const QString &text, int numbers[3])
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9]+)\\.([0-9]+)\\.([0-9]+)$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    for (int i = 0; i < 3; ++i)
        numbers[i] = match.captured(i + 1).toInt();
    return true;
}

} // namespace

bool isNewerDeviceVersion(const QString &current, const QString &candidate, bool wider)
{
    int now[3];
    int next[3];
    if (!readVersion(current, now) || !readVersion(candidate, next))
        return false;
    if (now[0] != next[0])
        return false;
    if (wider && next[1] > now[1])
        return true;
    return next[1] == now[1] && next[2] > now[2];
}
