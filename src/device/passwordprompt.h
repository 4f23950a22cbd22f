#pragma once

#include <QString>

class QWidget;

// How the request engine asks the user for a device's password: the text names the host
// (a window title is often cut short, and several devices may ask at once), says that a
// device without a password takes an empty one, and says so when the password given last
// was refused.
namespace PasswordPrompt {

QString title(const QString &host);
QString text(const QString &host, bool refused);
// False when the user cancels.
bool ask(QWidget *parent, const QString &host, bool refused, QString *password);

} // namespace PasswordPrompt
