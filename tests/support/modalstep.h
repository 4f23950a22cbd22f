#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <functional>
#include <memory>

// Runs a step on the next modal dialog of type T that opens, for GUI tests: set it up, then
// call what opens the dialog (exec() returns once the step has closed it).
//
//     ModalStep<QMessageBox> box([&](QMessageBox *box) { text = box->text(); box->accept(); });
//     namedChild<QAction>(&window, "actionAbout")->trigger();
//     QVERIFY(box.ran());
//
// The dialog is looked for every 10 ms (also one opened from inside another modal dialog).
// When the object goes, it stops looking, so that a step never answers a dialog of a later
// test; and a step that never ran fails the test then, so that a dialog that did not open
// cannot pass for one that was answered. A step that may rightly not run is told so with
// setOptional().
template <typename T = QWidget> class ModalStep
{
public:
    explicit ModalStep(std::function<void(T *)> step, const char *file = __builtin_FILE(),
                       int line = __builtin_LINE())
        : m_state(std::make_unique<State>()), m_file(file), m_line(line)
    {
        m_state->step = std::move(step);
        m_state->timer.setInterval(10);
        QObject::connect(&m_state->timer, &QTimer::timeout, [state = m_state.get()] {
            auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
            if (!dialog || state->ran)
                return;
            state->ran = true;
            state->timer.stop();
            state->step(dialog);
        });
        m_state->timer.start();
    }

    ~ModalStep()
    {
        m_state->timer.stop();
        if (!m_state->ran && !m_optional && !QTest::currentTestFailed())
            QTest::qFail("the dialog the test waited for never opened", m_file, m_line);
    }

    ModalStep(const ModalStep &) = delete;
    ModalStep &operator=(const ModalStep &) = delete;

    bool ran() const { return m_state->ran; }
    void setOptional() { m_optional = true; }

private:
    struct State
    {
        std::function<void(T *)> step;
        QTimer timer;
        bool ran = false;
    };
    std::unique_ptr<State> m_state;
    const char *m_file;
    int m_line;
    bool m_optional = false;
};
