/*
 * Reads the version file and judges what it says. parse() takes the values from the first matching
 * line and keeps a version or file name only if the matching isAcceptable function agrees, so
 * callers see an empty string instead of a malformed one. isNewerVersion() checks the latest
 * version again, as it takes plain strings from any caller, and answers false whenever the two
 * cannot be compared.
 */
#include "update/managerversionfile.h"

#include "base/debuglog.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// Reads "%d.%d.%d" at the start of the text (trailing text ignored).
bool readTriple(const QString &text, int numbers[3])
{
    // Five digits at most keep toInt() within range. "1.1.0-rc2" gives 1, 1, 0; "1.1" has no third
    // number and fails, leaving the array unset.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{1,5})\\.(\\d{1,5})\\.(\\d{1,5})"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    for (int i = 0; i < 3; ++i)
        numbers[i] = match.capturedView(i + 1).toInt();
    return true;
}

} // namespace

ManagerVersionFile ManagerVersionFile::parse(const QByteArray &text)
{
    // "2031/04/09 : version = 1.0.30 : file = kvnmanager_1.0.30.deb" gives three captures. White
    // space must follow the version, since \S+ would otherwise swallow ":file=..." and the version
    // would be refused.
    static const QRegularExpression entry(
        QStringLiteral("(\\d+/\\d+/\\d+)\\s*:\\s*[Vv]ersion\\s*=\\s*(\\S+)"
                       "(?:\\s*:\\s*file\\s*=\\s*(\\S+))?"));
    ManagerVersionFile file;
    for (const QByteArray &raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        debugLog(1, "<9>version file: %s\n", qPrintable(line));
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QRegularExpressionMatch match = entry.match(line);
        if (!match.hasMatch())
            continue;
        file.m_releaseDate = match.captured(1);
        const QString version = match.captured(2).trimmed();
        if (isAcceptableVersion(version))
            file.m_version = version;
        const QString fileName = match.captured(3);
        if (isAcceptableFileName(fileName))
            file.m_fileName = fileName;
        // The first matching line decides even when its version was refused.
        break; // later lines are not read
    }
    return file;
}

bool ManagerVersionFile::isAcceptableVersion(const QString &version)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("\\d{1,5}(\\.\\d{1,5}){0,2}(-?[A-Za-z][A-Za-z0-9]{0,11})?")));
    return pattern.match(version).hasMatch();
}

QString ManagerVersionFile::installerName(const QString &version)
{
    return QStringLiteral("kvnmanager-%1.exe").arg(version);
}

bool ManagerVersionFile::isAcceptableFileName(const QString &name)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("kvnmanager[-_][A-Za-z0-9._+~-]{1,80}")));
    // Single dots are allowed by the pattern, so ".." needs its own test; "/" is not among its
    // characters.
    return pattern.match(name).hasMatch() && !name.contains(QStringLiteral(".."));
}

bool ManagerVersionFile::isNewerVersion(const QString &installed, const QString &latest,
                                        const QString &dateText, const QString &format,
                                        const QDate &buildDate)
{
    debugLog(1, "<15>installed %s, latest %s\n", qPrintable(installed), qPrintable(latest));
    if (!isAcceptableVersion(latest))
        return false;
    int now[3];
    int next[3];
    if (readTriple(installed, now)) {
        if (!readTriple(latest, next))
            return false;
        // Compares number by number from the left: 1.0.9 is older than 1.0.10, and equal triples
        // are not newer.
        return std::lexicographical_compare(now, now + 3, next, next + 3);
    }
    debugLog(1, "<15>BETA version installed\n");
    // Reached when the installed version lacks three numbers: 3.9 against 3.10.1 compares 9 with
    // 10.
    static const QRegularExpression parts(QStringLiteral("([^\\.]+)\\.(\\d+).*"));
    const QRegularExpressionMatch mine = parts.match(installed);
    const QRegularExpressionMatch theirs = parts.match(latest);
    if (!mine.hasMatch() || !theirs.hasMatch())
        return false;
    if (mine.captured(1) == theirs.captured(1))
        return mine.captured(2).toInt() < theirs.captured(2).toInt(); // as numbers: 9 < 10
    // Different first parts leave only the dates; an unreadable date or the same day means not
    // newer.
    const QDate released = QDate::fromString(dateText, format);
    return buildDate.isValid() && released.isValid() && buildDate < released;
}
