#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The device software the maker's web server offers: its version list (one image path a
// line, comment lines with "#") and its digest list ("<sha256> <size> <path>" a line).
//
// The server is not trusted with paths: an entry counts only when its path is a plain
// path on that server (it begins with one "/", has no "..", no backslash and nothing but
// letters, digits and "._~+-/"), its file name ends in "<major>.<minor>.<patch>.bin" with
// the version at a digit boundary, and each number has at most five digits. The local file
// name is the path's last part. Versions are ordered as numbers (16.10.0 after 16.9.0).
class DeviceVersionList
{
public:
    struct Image
    {
        QString version;
        QString path;     // on the server
        QString fileName; // its last part
        QString sha256;   // lower-case hex; empty when the digest list does not name it
        qint64 size = -1;
    };

    static DeviceVersionList parse(const QByteArray &text);
    // Adds sizes and digests to the images the lines name; other lines are ignored.
    void addDigests(const QByteArray &text);

    bool isEmpty() const { return m_images.isEmpty(); }
    // Every version offered, oldest first.
    QStringList versions() const;
    bool contains(const QString &version) const { return indexOf(version) >= 0; }
    Image image(const QString &version) const;
    // The readme beside the image: its directory + "/readme-" + version + ".html".
    QString readmePath(const QString &version) const;

    // The version a device at `current` is offered: the highest patch of its own
    // major.minor line when there is one, else the highest version of its own major; empty
    // when none (also for a current version that is not three numbers).
    QString latestVersionFor(const QString &current) const;

    static bool isServerPath(const QString &path);
    // The version in an image's file name; empty when the name has none at its end.
    static QString versionInFileName(const QString &fileName);
    // Negative, zero or positive as a is older, the same or newer than b (numbers).
    static int compareVersions(const QString &a, const QString &b);

private:
    int indexOf(const QString &version) const;

    QList<Image> m_images; // ordered by version
};
