#pragma once

#include <QString>

// Every operation the manager asks of a device, in one place: callers name the
// operation, not a string literal of their own.
struct DeviceOperation
{
    const char *uri;      // path on the device's web server (a prefix where noted)
    const char *method;   // how it is sent
    const char *reliesOn; // what the manager relies on in the answer
};

namespace DeviceOperations {

inline constexpr DeviceOperation summary{
    "/binary/info", "GET",
    "XML reply with a kvninfo record whose parameters fill the device list's columns"};
inline constexpr DeviceOperation details{
    "/binary/details", "GET", "kvninfo with parameters, printer and driver elements"};
inline constexpr DeviceOperation sessionLogin{
    "/checklogin.php", "form POST",
    "302 whose Location contains /home1.php on success; a Set-Cookie sent back later"};
inline constexpr DeviceOperation authenticationProbe{
    "/admin/home1.php", "GET",
    "an HTTP authentication challenge when the device wants a password; body ignored"};
inline constexpr DeviceOperation backupList{
    "/binary/backups", "GET",
    "string elements, one per image, and an entry ending in -active while a backup runs"};
inline constexpr DeviceOperation backup{
    "/binary/bin/backup", "form POST (ac=create, or ac=del with &img= per image)",
    "status 200 without error element"};
inline constexpr DeviceOperation backupDownload{"/backups/", "GET (prefix + image name)",
                                                "the image bytes"};
inline constexpr DeviceOperation reboot{"/binary/bin/reboot", "GET",
                                        "status 200 without error element"};
inline constexpr DeviceOperation upload{"/binary/bin/upload", "multipart POST",
                                        "status 200 without error element"};
inline constexpr DeviceOperation oldUpload{
    "/admin/sw_upload.php", "multipart POST",
    "an HTML page; a failure page holds Error:&nbsp;</font> and its message"};
inline constexpr DeviceOperation oldApply{
    "/cgi-bin/apply.cgi", "form POST (in= + image name)",
    "an HTML page; a failure page holds Error:&nbsp;</font> and its message"};
inline constexpr DeviceOperation printerList{"/binary/printers", "POST with an <xml> body",
                                             "printer elements"};
inline constexpr DeviceOperation driverList{"/binary/drivers", "POST with an <xml> body",
                                            "driver elements"};
inline constexpr DeviceOperation driverFile{"/binary/getfile?fn=", "GET (prefix + file name)",
                                            "the file bytes"};
inline constexpr DeviceOperation webInterface{"/index.html", "opened in the user's browser",
                                              "nothing"};

// Discovery speaks SNMPv1 (community "public") to the device's agent.
inline constexpr quint16 snmpPort = 161;
inline constexpr quint16 httpPort = 80;

// A device with a password protects these paths with HTTP authentication (user "admin"):
// the authentication probe, its actions and the old protocol's upload and apply.
inline constexpr const char *protectedPaths[] = {"/admin/", "/binary/bin/", "/cgi-bin/"};
bool isProtected(const QString &uri);

inline QString uri(const DeviceOperation &operation)
{
    return QString::fromLatin1(operation.uri);
}

// "/backups/" + image name, the name percent-encoded so that it stays one path segment.
QString backupDownloadUri(const QString &imageName);
// "/binary/getfile?fn=" + file name, percent-encoded so that it stays one query value.
QString driverFileUri(const QString &fileName);
// name "=" value for a form body, the value encoded so that "&", "+", "%" or "=" in it
// (a file name, say) stays part of the value.
QString formField(const QString &name, const QString &value);

} // namespace DeviceOperations
