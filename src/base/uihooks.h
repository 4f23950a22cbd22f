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
    // Asks for a line of text (a name), starting from `text`, which takes the answer.
    // Returns false when the user cancels.
    using TextPrompt = std::function<bool(QWidget *parent, const QString &title,
                                          const QString &label, QString *text)>;
    // A warning message box with an OK button.
    using Warning = std::function<void(QWidget *parent, const QString &title, const QString &text)>;
    // An information message box with an OK button.
    using Information = Warning;
    // A question with Yes and No, No the default; true for Yes.
    using Question = std::function<bool(QWidget *parent, const QString &title, const QString &text)>;
    // A modeless, cancellable progress window (busy indicator until a range is set).
    using ProgressFactory = std::function<ProgressIndicator *(
        const QString &label, const QString &cancelText, QWidget *parent)>;
    // A file chooser: an existing file to open, or a name to save to; empty when the user
    // cancels.
    using FileChooser = std::function<QString(QWidget *parent, const QString &caption,
                                              const QString &directory, const QString &filter)>;
    // An existing directory; empty when the user cancels.
    using DirectoryChooser = std::function<QString(QWidget *parent, const QString &caption,
                                                   const QString &directory)>;

    static void setPasswordPrompt(PasswordPrompt prompt);
    static void setTextPrompt(TextPrompt prompt);
    static void setWarning(Warning warning);
    static void setInformation(Information information);
    static void setQuestion(Question question);
    static void setProgressFactory(ProgressFactory factory);
    static void setOpenFileChooser(FileChooser chooser);
    static void setSaveFileChooser(FileChooser chooser);
    static void setDirectoryChooser(DirectoryChooser chooser);

    // Without an installed prompt the answer is "cancelled".
    static bool askPassword(QWidget *parent, const QString &title, const QString &label,
                            QString *password);
    // Without an installed prompt the answer is "cancelled".
    static bool askText(QWidget *parent, const QString &title, const QString &label, QString *text);
    // Without an installed hook the warning goes nowhere (the event log has it).
    static void warning(QWidget *parent, const QString &title, const QString &text);
    static void information(QWidget *parent, const QString &title, const QString &text);
    // Without an installed hook the answer is No.
    static bool question(QWidget *parent, const QString &title, const QString &text);
    // Without an installed hook the user has cancelled: empty.
    static QString openFileName(QWidget *parent, const QString &caption, const QString &directory,
                                const QString &filter);
    static QString saveFileName(QWidget *parent, const QString &caption, const QString &directory,
                                const QString &filter);
    static QString existingDirectory(QWidget *parent, const QString &caption,
                                     const QString &directory);
    // Null without an installed factory.
    static ProgressIndicator *createProgress(const QString &label, const QString &cancelText,
                                             QWidget *parent);
};
