/*
 * Keeps one replaceable function per kind of user dialog and forwards each static call to it with
 * the arguments unchanged. Setters move a new function into a global slot; the calls that ask or
 * tell test that slot first, because calling an empty std::function throws. An empty slot thus
 * turns into a default: false, an empty string, a null pointer or nothing at all. The slots are
 * process-wide, so what one caller installs holds for all.
 */
#include "base/uihooks.h"

#include "base/progressindicator.h"

namespace {
// Empty until a setter fills them; an empty std::function converts to false, which is what the
// calls below test.
UiHooks::PasswordPrompt g_passwordPrompt;
UiHooks::TextPrompt g_textPrompt;
UiHooks::Warning g_warning;
UiHooks::Information g_information;
UiHooks::Question g_question;
UiHooks::ProgressFactory g_progressFactory;
UiHooks::FileChooser g_openFileChooser;
UiHooks::FileChooser g_saveFileChooser;
UiHooks::DirectoryChooser g_directoryChooser;
} // namespace

// Replaces the earlier prompt; passing nullptr takes the hook out again, as with the other
// setters.
void UiHooks::setPasswordPrompt(PasswordPrompt prompt)
{
    g_passwordPrompt = std::move(prompt);
}

void UiHooks::setTextPrompt(TextPrompt prompt)
{
    g_textPrompt = std::move(prompt);
}

void UiHooks::setWarning(Warning warning)
{
    g_warning = std::move(warning);
}

void UiHooks::setInformation(Information information)
{
    g_information = std::move(information);
}

void UiHooks::setQuestion(Question question)
{
    g_question = std::move(question);
}

void UiHooks::setProgressFactory(ProgressFactory factory)
{
    g_progressFactory = std::move(factory);
}

void UiHooks::setOpenFileChooser(FileChooser chooser)
{
    g_openFileChooser = std::move(chooser);
}

void UiHooks::setSaveFileChooser(FileChooser chooser)
{
    g_saveFileChooser = std::move(chooser);
}

void UiHooks::setDirectoryChooser(DirectoryChooser chooser)
{
    g_directoryChooser = std::move(chooser);
}

bool UiHooks::askPassword(QWidget *parent, const QString &title, const QString &label,
                          QString *password)
{
    // *password stays untouched on this path, so callers must go by the result.
    if (!g_passwordPrompt)
        return false;
    return g_passwordPrompt(parent, title, label, password);
}

bool UiHooks::askText(QWidget *parent, const QString &title, const QString &label, QString *text)
{
    // The && stops at an empty slot, and *text then keeps its starting value.
    return g_textPrompt && g_textPrompt(parent, title, label, text);
}

void UiHooks::warning(QWidget *parent, const QString &title, const QString &text)
{
    if (g_warning)
        g_warning(parent, title, text);
}

ProgressIndicator *UiHooks::createProgress(const QString &label, const QString &cancelText,
                                           QWidget *parent)
{
    // The pointer comes straight from the factory; callers must check it for null before use.
    return g_progressFactory ? g_progressFactory(label, cancelText, parent) : nullptr;
}

void UiHooks::information(QWidget *parent, const QString &title, const QString &text)
{
    if (g_information)
        g_information(parent, title, text);
}

bool UiHooks::question(QWidget *parent, const QString &title, const QString &text)
{
    return g_question ? g_question(parent, title, text) : false;
}

QString UiHooks::openFileName(QWidget *parent, const QString &caption, const QString &directory,
                              const QString &filter)
{
    return g_openFileChooser ? g_openFileChooser(parent, caption, directory, filter) : QString();
}

QString UiHooks::saveFileName(QWidget *parent, const QString &caption, const QString &directory,
                              const QString &filter)
{
    return g_saveFileChooser ? g_saveFileChooser(parent, caption, directory, filter) : QString();
}

QString UiHooks::existingDirectory(QWidget *parent, const QString &caption,
                                   const QString &directory)
{
    return g_directoryChooser ? g_directoryChooser(parent, caption, directory) : QString();
}
