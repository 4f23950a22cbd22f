#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// What is wrong with a device (or the update server) on purpose. Connection faults act
// on the listener; the per-request faults act on requests whose path starts with match
// (every request when match is empty); the SNMP faults on the agent's replies.
struct Faults
{
    enum class Connect { Normal, Refuse, Timeout };

    Connect connect = Connect::Normal;
    bool hang = false; // accept, read the request, never answer
    int latencyMs = 0; // answer this much later
    int status = 0;    // answer with this status instead
    QString xml;       // "malformed" or "truncated" XML replies
    QString error;     // an "error" element with this text in every XML reply
    // Every request is answered 200 with an XML reply that holds only an "error" element
    // with this text, whatever was asked (HTML pages and the old protocol included), as
    // a device that is busy with something else answers.
    QString errorReply;
    bool latin1 = false; // XML replies in ISO 8859-1 with a declaration naming no encoding
    // Answers in chunked transfer encoding, in small chunks, as a page written by a
    // script is sent (not a fault of the device, a manner of its web server).
    bool chunked = false;
    // The answer's head and this many body bytes, then the connection is dropped (-1: never).
    qint64 cutAfterBytes = -1;
    // The answer's head and this many body bytes at once, the rest splitDelayMs later
    // (-1: all at once).
    qint64 splitAfterBytes = -1;
    int splitDelayMs = 0;
    // The request's head and this many bytes of its body are read, then the connection is
    // dropped (-1: never): an upload cut off. cutUploads > 0: only that many more requests
    // are cut, then the fault is gone.
    qint64 cutUploadAfterBytes = -1;
    int cutUploads = 0;
    // With cutUploadAfterBytes: once an upload is cut the device goes away as in a reboot
    // (offline for its reboot time), as a device that loses power during an upload.
    bool offlineAfterCut = false;
    // Uploads (a request body on a matching path) are read at most this fast (0: no limit).
    qint64 uploadBytesPerSecond = 0;
    // Installation faults of the device itself, whatever the path: the next N images it
    // receives whole fail to install (an error, the version unchanged); an image that
    // "installs" and leaves the version as it was.
    int installFailures = 0;
    bool keepsVersion = false;
    // Backup faults of the device itself, whatever the path (match does not apply):
    bool backupNoImage = false;   // a backup process runs its time and leaves no image
    bool emptyBackupList = false; // the backup list is answered with no entry at all
    // Access rules of the device, whatever the path: a valid session cookie stands in for
    // the password (lenient); queue and driver lists, driver files and backup images want
    // the password too.
    bool sessionAuthenticates = false;
    bool protectDataPaths = false;
    QString match;     // path prefix the per-request faults apply to
    QString snmp;      // "silent", "wrong-version", "error-status" or "long-name"
    int snmpErrorStatus = 5;

    bool appliesTo(const QByteArray &path) const;

    // Keys that are absent keep their defaults; unknown keys and values are errors, so
    // that a typing mistake in a test does not pass as a healthy device.
    static bool fromJson(const QJsonObject &json, Faults *faults, QString *error);
    QJsonObject toJson() const;
    // A few words for the start-up listing; empty when nothing is wrong.
    QString describe() const;
};
