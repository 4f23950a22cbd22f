/*
 * Keeps one replaceable function per question or message, shared by the whole program, and
 * forwards each call to it. Setting a hook replaces the earlier one, and an empty function removes
 * it.
 */
#include "app/uihooks.h"

#include "app/progressindicator.h"

namespace {
UiHooks::PasswordPrompt g_passwordPrompt;
UiHooks::Warning g_warning;
UiHooks::ProgressFactory g_progressFactory;
} // namespace

void UiHooks::setPasswordPrompt(PasswordPrompt prompt)
{
    g_passwordPrompt = std::move(prompt);
}

void UiHooks::setWarning(Warning warning)
{
    g_warning = std::move(warning);
}

void UiHooks::setProgressFactory(ProgressFactory factory)
{
    g_progressFactory = std::move(factory);
}

bool UiHooks::askPassword(QWidget *parent, const QString &title, const QString &label,
                          QString *password)
{
    // The password is left untouched here.
    if (!g_passwordPrompt)
        return false;
    return g_passwordPrompt(parent, title, label, password);
}

void UiHooks::warning(QWidget *parent, const QString &title, const QString &text)
{
    if (g_warning)
        g_warning(parent, title, text);
}

ProgressIndicator *UiHooks::createProgress(const QString &label, const QString &cancelText,
                                           QWidget *parent)
{
    // Callers have to be ready for null and work without a progress window.
    return g_progressFactory ? g_progressFactory(label, cancelText, parent) : nullptr;
}
