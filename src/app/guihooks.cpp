#include "app/guihooks.h"

#include "app/progressdialogindicator.h"
#include "app/uihooks.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

void installGuiHooks()
{
    UiHooks::setPasswordPrompt(
        [](QWidget *parent, const QString &title, const QString &label, QString *password) {
            bool ok = false;
            const QString entered =
                QInputDialog::getText(parent, title, label, QLineEdit::Password, QString(), &ok);
            if (ok && password)
                *password = entered;
            return ok;
        });
    UiHooks::setWarning([](QWidget *parent, const QString &title, const QString &text) {
        QMessageBox::warning(parent, title, text, QMessageBox::Ok);
    });
    UiHooks::setProgressFactory(
        [](const QString &label, const QString &cancelText, QWidget *parent) -> ProgressIndicator * {
            return new ProgressDialogIndicator(label, cancelText, parent);
        });
}
