#pragma once

#include "base/progressindicator.h"

#include <QPointer>
#include <QProgressDialog>


class QWidget;

// The progress window of a long request: a modeless QProgressDialog, 400 x 100 pixels,
// showing a busy indicator until a range is set.
class ProgressDialogIndicator : public ProgressIndicator
{
    Q_OBJECT
public:
    ProgressDialogIndicator(const QString &label, const QString &cancelText, QWidget *parent);
    ~ProgressDialogIndicator() override;

    void setWindowTitle(const QString &title) override;
    void setRange(int minimum, int maximum) override;
    void setValue(int value) override;
    void show() override;
    void cancel() override;

private:
    // The indicator's own, deleted with it; a child of the parent window so that it opens
    // over it, and so gone first when that window closes before the request ends.
    QPointer<QProgressDialog> m_dialog;
};
