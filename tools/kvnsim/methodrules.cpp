/*
 * Decides which HTTP methods a path accepts and builds the 405 answer for the others. A caller
 * gets the list for a path, tests the request's method against it and, if that fails, passes the
 * same list on for the refusal. An empty list means that no rule covers the path, not that it
 * forbids everything.
 */
#include "methodrules.h"

namespace {

// HEAD is listed with GET, so a path open to one is open to the other.
const QList<QByteArray> get{"GET", "HEAD"};
const QList<QByteArray> post{"POST"};

QList<QByteArray> currentProtocolMethods(const QByteArray &path)
{
    // Compared exactly, including case; the lists are built once, on the first call.
    static const QList<QByteArray> getPaths{"/binary/info",    "/binary/details",
                                            "/binary/backups", "/binary/bin/reboot",
                                            "/binary/getfile", "/",
                                            "/index.html",     "/admin/home1.php",
                                            "/login.php",      "/home1.php"};
    static const QList<QByteArray> postPaths{"/binary/bin/backup", "/binary/bin/upload",
                                             "/binary/printers", "/binary/drivers",
                                             "/checklogin.php"};
    // The prefix covers whatever lies below "/backups/", but not "/backups" without the slash.
    if (getPaths.contains(path) || path.startsWith("/backups/"))
        return get;
    if (postPaths.contains(path))
        return post;
    return {};
}

QList<QByteArray> oldProtocolMethods(const QByteArray &path)
{
    if (path == "/" || path == "/index.html" || path == "/admin/home1.php")
        return get;
    // The joined list is GET, HEAD, POST, and refusal names the methods in that order.
    if (path == "/admin/sw_upload.php")
        return get + post;
    if (path == "/cgi-bin/apply.cgi")
        return post;
    return {};
}

} // namespace

QList<QByteArray> MethodRules::allowed(const QByteArray &path, bool currentProtocol)
{
    return currentProtocol ? currentProtocolMethods(path) : oldProtocolMethods(path);
}

bool MethodRules::permits(const QList<QByteArray> &allowed, const QByteArray &method)
{
    // A DELETE for an unlisted path is let through here, so 405 is kept for paths that have a
    // rule.
    return allowed.isEmpty() || allowed.contains(method);
}

HttpResponse MethodRules::refusal(const QList<QByteArray> &allowed)
{
    HttpResponse response = HttpResponse::error(405);
    QByteArray list;
    // The separator goes before each method but the first, giving "GET, HEAD".
    for (const QByteArray &method : allowed)
        list += (list.isEmpty() ? "" : ", ") + method;
    response.setHeader("Allow", list);
    return response;
}
