/*
 * Builds small complete HTML pages as UTF-8 bytes. The public functions each make a body fragment
 * and pass it to page(), which adds the frame around it. Escaping is split between them: page()
 * escapes the title, while a body goes in as it is, so each function escapes the values it puts
 * into its own fragment.
 */
#include "htmlpages.h"

QByteArray HtmlPages::page(const QString &title, const QString &body)
{
    // Both values go in with one arg() call. With two calls in a row, a "%1" or "%2" inside the
    // first value would be taken for a placeholder by the second.
    return QStringLiteral("<html>\n<head><title>%1</title></head>\n<body>\n%2\n</body>\n</html>\n")
        .arg(title.toHtmlEscaped(), body)
        .toUtf8();
}

QByteArray HtmlPages::index(const QString &hostname, const QString &swversion)
{
    return page(hostname, QStringLiteral("<h1>KVN %1</h1>\n<p>Software version %2</p>\n"
                                         "<p><a href=\"/admin/home1.php\">Administration</a></p>")
                              .arg(hostname.toHtmlEscaped(), swversion.toHtmlEscaped()));
}

QByteArray HtmlPages::adminHome(const QString &hostname)
{
    // The host name goes into the title unescaped because page() escapes titles; escaping it here
    // would show "&amp;amp;" for an ampersand.
    return page(hostname + " administration",
                QStringLiteral("<h1>Administration of %1</h1>").arg(hostname.toHtmlEscaped()));
}

QByteArray HtmlPages::loginForm(const QString &hostname)
{
    return page(hostname + " login",
                QStringLiteral("<form method=\"post\" action=\"/checklogin.php\">\n"
                               "<input type=\"hidden\" name=\"username\" value=\"admin\">\n"
                               "<input type=\"password\" name=\"password\">\n"
                               "<input type=\"hidden\" name=\"lang\" value=\"en_EN.UTF-8\">\n"
                               "<input type=\"submit\" name=\"login\" value=\"Login\">\n"
                               "</form>"));
}

QByteArray HtmlPages::uploadForm(const QString &hostname)
{
    // A form needs multipart/form-data to send the contents of a chosen file; with the default
    // encoding a browser submits only the file's name.
    return page(hostname + " software upload",
                QStringLiteral("<form method=\"post\" enctype=\"multipart/form-data\" "
                               "action=\"/admin/sw_upload.php\">\n"
                               "<input type=\"file\" name=\"binfile\">\n"
                               "<input type=\"submit\" value=\"Upload\">\n</form>"));
}

QByteArray HtmlPages::uploadDone(const QString &imageName)
{
    // A single arg() fills both places marked %1. toHtmlEscaped() also turns double quotes into
    // entities, which the value attribute needs, or a quote in the name would end it early.
    return page("Upload", QStringLiteral("<p>The image %1 has been uploaded.</p>\n"
                                         "<form method=\"post\" action=\"/cgi-bin/apply.cgi\">"
                                         "<input type=\"hidden\" name=\"in\" value=\"%1\">"
                                         "<input type=\"submit\" value=\"Apply\"></form>")
                              .arg(imageName.toHtmlEscaped()));
}

QByteArray HtmlPages::applyDone(const QString &imageName, const QString &version)
{
    return page("Apply", QStringLiteral("<p>The image %1 has been installed (version %2).</p>")
                             .arg(imageName.toHtmlEscaped(), version.toHtmlEscaped()));
}

QByteArray HtmlPages::failure(const QString &message)
{
    // The message must follow the marker directly. If it has no full stop of its own, the first
    // one on the page is that of "try again.", and the manager's text would run on to there.
    return page("Error", QStringLiteral("<p><font color=\"red\">Error:&nbsp;</font>%1<br>\n"
                                        "Please go back and try again.</p>")
                             .arg(message.toHtmlEscaped()));
}
