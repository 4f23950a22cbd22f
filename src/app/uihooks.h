#pragma once

#include <QString>
#include <functional>

class QWidget;
class ProgressIndicator;

// The few places where code without widgets must ask or tell the user something.
// The GUI installs the real dialogs at start-up; tests and command-line tools
// install their own answers or leave a hook empty.
class UiHooks
{
public:
    // Asks for a password (echo off). Returns false when the user cancels.
    using PasswordPrompt = std::function<bool(QWidget *parent, const QString &title,
                                              const QString &label, QString *password)>;
    // A warning message box with an OK button.
    using Warning = std::function<void(QWidget *parent, const QString &title, const QString &text)>;
    // A modeless, cancellable progress window (busy indicator until a range is set).
    using ProgressFactory = std::function<ProgressIndicator *(
        const QString &label, const QString &cancelText, QWidget *parent)>;

    static void setPasswordPrompt(PasswordPrompt prompt);
    static void setWarning(Warning warning);
    static void setProgressFactory(ProgressFactory factory);

    // Without an installed prompt the answer is "cancelled".
    static bool askPassword(QWidget *parent, const QString &title, const QString &label,
                            QString *password);
    // Without an installed hook the warning goes nowhere (the event log has it).
    static void warning(QWidget *parent, const QString &title, const QString &text);
    // Null without an installed factory.
    static ProgressIndicator *createProgress(const QString &label, const QString &cancelText,
                                             QWidget *parent);
};
