#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

// The manager's version file on the maker's web server: plain text, one entry a line;
// empty lines and lines whose first word begins with "#" are skipped; the first line that
// holds "yyyy/MM/dd : version = V" gives the release date and the latest version. A
// version that is not digits and dots with at most a short suffix counts as none: the
// text ends up in file names and URLs. The line may go on with " : file = NAME", the
// download the maker offers to installations from the Debian package (a ".deb", or any
// other file beside the installer); a name that is not a plain "kvnmanager..." file name
// counts as none.
class ManagerVersionFile
{
public:
    static ManagerVersionFile parse(const QByteArray &text);

    QString releaseDate() const { return m_releaseDate; } // as written, "yyyy/MM/dd"
    QString version() const { return m_version; }         // empty when none was found
    QString fileName() const { return m_fileName; }       // empty when none was named

    // The installer every other installation downloads: "kvnmanager-V.exe".
    static QString installerName(const QString &version);

    // Digits and dots (three numbers at most five digits each), then at most a short
    // suffix of letters and digits ("1.0.30", "1.1.0-rc2").
    static bool isAcceptableVersion(const QString &version);
    // Whether latest is newer than installed: three numbers compared as numbers; an
    // installed pre-release is compared by its first parts, or else by the build date.
    static bool isNewerVersion(const QString &installed, const QString &latest,
                               const QString &dateText, const QString &format,
                               const QDate &buildDate);
    // A plain file name (no folder, no "..") that begins with "kvnmanager-" or "kvnmanager_".
    static bool isAcceptableFileName(const QString &name);

private:
    QString m_releaseDate;
    QString m_version;
    QString m_fileName;
};
