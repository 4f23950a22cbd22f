#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs step on the next modal dialog that opens, from the event loop: a test sets it up,
// then calls what opens the dialog (exec() returns once step has closed it).
inline void whenModal(std::function<void(QWidget *)> step)
{
    QTimer::singleShot(0, [step] {
        QWidget *widget = QApplication::activeModalWidget();
        if (!widget) {
            whenModal(step);
            return;
        }
        step(widget);
    });
}
