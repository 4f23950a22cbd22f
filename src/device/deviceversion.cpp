#include "device/deviceversion.h"

#include <QRegularExpression>

namespace {

bool readVersion(const QString &text, int numbers[3])
{
    // Anchored to the whole text: "$" alone would also let a final line feed through.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("([0-9]+)\\.([0-9]+)\\.([0-9]+)")));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    bool ok = true;
    for (int i = 0; i < 3 && ok; ++i)
        numbers[i] = match.capturedView(i + 1).toInt(&ok);
    return ok; // a number too large to read is no version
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
