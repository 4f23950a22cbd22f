/*
 * Wraps a QProgressDialog so that code knowing only ProgressIndicator can drive it. The dialog
 * belongs to its parent widget as well and may be destroyed first, so the methods test the guarded
 * pointer and do nothing once it is gone.
 */
#include "app/progressdialogindicator.h"

#include <QProgressDialog>

ProgressDialogIndicator::ProgressDialogIndicator(const QString &label, const QString &cancelText,
                                                 QWidget *parent)
    : m_dialog(new QProgressDialog(label, cancelText, 0, 0, parent))
{
    m_dialog->setModal(false);
    // Without these two, reaching the maximum would reset and hide the dialog while the request
    // may still be running.
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    // QProgressDialog shows itself after a delay on its own; the request shows it.
    m_dialog->setMinimumDuration(INT_MAX);
    m_dialog->resize(400, 100);
    // Stops the timer that the dialog's constructor started, which could still open the window
    // unasked.
    m_dialog->reset();
    connect(m_dialog, &QProgressDialog::canceled, this, &ProgressIndicator::canceled);
}

ProgressDialogIndicator::~ProgressDialogIndicator()
{
    delete m_dialog;
}

void ProgressDialogIndicator::setWindowTitle(const QString &title)
{
    if (m_dialog)
        m_dialog->setWindowTitle(title);
}

void ProgressDialogIndicator::setRange(int minimum, int maximum)
{
    if (m_dialog)
        m_dialog->setRange(minimum, maximum);
}

void ProgressDialogIndicator::setValue(int value)
{
    if (m_dialog)
        m_dialog->setValue(value);
}

void ProgressDialogIndicator::show()
{
    if (m_dialog)
        m_dialog->show();
}

void ProgressDialogIndicator::cancel()
{
    if (!m_dialog)
        return;
    // Cut first, so that nothing the dialog emits from here on is passed on as canceled(). The
    // connection is not made again.
    disconnect(m_dialog, &QProgressDialog::canceled, this, &ProgressIndicator::canceled);
    m_dialog->cancel();
    m_dialog->hide();
}
