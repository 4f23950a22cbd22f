/*
 * Fills each UiHooks slot with a lambda that opens the matching Qt dialog, so that code without
 * widgets can ask, warn and show progress. Prompts, boxes and choosers run modally and return once
 * the user has answered; they find their parent window through ownerOf(). installGuiHooks() has to
 * run before a hook is used for these dialogs to appear.
 */
#include "app/guihooks.h"

#include "app/progressdialogindicator.h"
#include "base/uihooks.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace {

// Requests made by code without widgets name no parent: their prompts and boxes belong to
// the window the user is working in, so that they stay in front of it.
QWidget *ownerOf(QWidget *parent)
{
    if (parent)
        return parent;
    // A modal dialog comes before the active window because it blocks input to the others. With
    // neither, the result is null and the box opens without a parent.
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

} // namespace

void installGuiHooks()
{
    UiHooks::setPasswordPrompt(
        [](QWidget *parent, const QString &title, const QString &label, QString *password) {
            bool ok = false;
            const QString entered = QInputDialog::getText(ownerOf(parent), title, label,
                                                          QLineEdit::Password, QString(), &ok);
            // Cancelling leaves the caller's string as it was. An empty password confirmed with OK
            // still counts as an answer and returns true.
            if (ok && password)
                *password = entered;
            return ok;
        });
    UiHooks::setTextPrompt(
        [](QWidget *parent, const QString &title, const QString &label, QString *text) {
            bool ok = false;
            // The caller's text is shown as the starting value, so the pointer must not be null
            // here, unlike in the password prompt.
            const QString entered =
                QInputDialog::getText(ownerOf(parent), title, label, QLineEdit::Normal, *text, &ok);
            if (ok)
                *text = entered;
            return ok;
        });
    UiHooks::setWarning([](QWidget *parent, const QString &title, const QString &text) {
        QMessageBox::warning(ownerOf(parent), title, text, QMessageBox::Ok);
    });
    UiHooks::setInformation([](QWidget *parent, const QString &title, const QString &text) {
        QMessageBox::information(ownerOf(parent), title, text, QMessageBox::Ok);
    });
    UiHooks::setQuestion([](QWidget *parent, const QString &title, const QString &text) {
        // Only a click on Yes gives true. No is the default button, so Enter pressed in haste
        // declines, and so does closing the box.
        return QMessageBox::question(ownerOf(parent), title, text,
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    });
    UiHooks::setOpenFileChooser([](QWidget *parent, const QString &caption,
                                   const QString &directory, const QString &filter) {
        // A cancelled chooser returns a null string, as do the two below.
        return QFileDialog::getOpenFileName(ownerOf(parent), caption, directory, filter);
    });
    UiHooks::setSaveFileChooser([](QWidget *parent, const QString &caption,
                                   const QString &directory, const QString &filter) {
        // The dialog itself asks before an existing file is chosen, as no option turns that off.
        return QFileDialog::getSaveFileName(ownerOf(parent), caption, directory, filter);
    });
    UiHooks::setDirectoryChooser(
        [](QWidget *parent, const QString &caption, const QString &directory) {
            return QFileDialog::getExistingDirectory(ownerOf(parent), caption, directory,
                                                     QFileDialog::ShowDirsOnly);
        });
    UiHooks::setProgressFactory(
        [](const QString &label, const QString &cancelText, QWidget *parent) -> ProgressIndicator * {
            // The parent is passed on as given, not through ownerOf(), so a null parent stays
            // null.
            return new ProgressDialogIndicator(label, cancelText, parent);
        });
}
