#pragma once

#include <QByteArray>
#include <QString>

// The HTML pages of a device's web interface, as far as the manager and a browser see
// them. The old protocol's result pages keep the device's failure marker
// "Error:&nbsp;</font>" followed by the message.
class HtmlPages
{
public:
    static QByteArray index(const QString &hostname, const QString &swversion);
    static QByteArray adminHome(const QString &hostname);
    static QByteArray loginForm(const QString &hostname);
    static QByteArray uploadForm(const QString &hostname);
    static QByteArray uploadDone(const QString &imageName);
    static QByteArray applyDone(const QString &imageName, const QString &version);
    // message should end with a full stop: the manager cuts the text after the first one.
    static QByteArray failure(const QString &message);

private:
    static QByteArray page(const QString &title, const QString &body);
};
