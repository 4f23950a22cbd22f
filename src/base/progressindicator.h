#pragma once

#include <QObject>

// A cancellable progress window seen from code without widgets. The GUI supplies the
// real window through UiHooks; without it, work runs with no progress shown.
class ProgressIndicator : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void setWindowTitle(const QString &title) = 0;
    virtual void setRange(int minimum, int maximum) = 0;
    virtual void setValue(int value) = 0;
    virtual void show() = 0;
    // Closes the window without emitting canceled().
    virtual void cancel() = 0;

signals:
    void canceled();
};
