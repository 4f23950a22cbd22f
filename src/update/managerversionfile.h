#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

// The manager's version file on the maker's web server: plain text, one entry a line;
// empty lines and lines whose first word begins with "#" are skipped; the first line that
// holds "yyyy/MM/dd : version = V" gives the release date and the latest version. A
// version that is not digits and dots with at most a short suffix counts as none: the
// text ends up in file names and URLs.
class ManagerVersionFile
{
public:
    static ManagerVersionFile parse(const QByteArray &text);

    QString releaseDate() const { return m_releaseDate; } // as written, "yyyy/MM/dd"
    QString version() const { return m_version; }         // empty when none was found

    // Digits and dots (three numbers at most five digits each), then at most a short
    // suffix of letters and digits ("1.0.30", "1.1.0-rc2").
    static bool isAcceptableVersion(const QString &version);
    // Whether latest is newer than installed: three numbers compared as numbers; an
    // installed pre-release is compared by its first parts, or else by the build date.
    static bool isNewerVersion(const QString &installed, const QString &latest,
                               const QString &dateText, const QString &format,
                               const QDate &buildDate);

private:
    QString m_releaseDate;
    QString m_version;
};
