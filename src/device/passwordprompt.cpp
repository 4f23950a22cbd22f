/*
 * Composes the translated texts of the password question and hands them to UiHooks, which does the
 * asking; nothing is kept between calls.
 */
#include "device/passwordprompt.h"

#include "base/uihooks.h"

#include <QCoreApplication>

namespace PasswordPrompt {

QString title(const QString &host)
{
    return QCoreApplication::translate("PasswordPrompt", "Authentication required for host %1")
        .arg(host);
}

QString text(const QString &host, bool refused)
{
    // Both variants are whole sentences with their own %1, so a translation can place the host
    // freely.
    const QString request =
        refused ? QCoreApplication::translate("PasswordPrompt",
                                              "%1 refused the password. Enter the password of "
                                              "its user \"admin\" again.")
                : QCoreApplication::translate("PasswordPrompt",
                                              "%1 asks for the password of its user \"admin\".");
    // The host is filled in before the hint is appended, so arg() works on the request sentence
    // alone.
    return request.arg(host) + QLatin1Char('\n') +
           QCoreApplication::translate("PasswordPrompt",
                                       "Leave the field empty for a KVN without a password.");
}

bool ask(QWidget *parent, const QString &host, bool refused, QString *password)
{
    return UiHooks::askPassword(parent, title(host), text(host, refused), password);
}

} // namespace PasswordPrompt
