#pragma once

#include "base/uihooks.h"

#include <QList>
#include <QString>
#include <QStringList>

// What the program's warning and information boxes, questions, text prompts and directory
// choosers said and asked during a test, each as "title: text" (a chooser as
// "caption|start"), and the answers they get. Header-only, for GUI tests that link the program's
// libraries: install() once, clear() before each test.
struct UiAnswers
{
    static inline QStringList warnings;
    static inline QStringList information;
    static inline QStringList questions;
    static inline QList<bool> questionAnswers; // in turn; none left: No
    static inline QStringList directoryRequests;
    static inline QString chosenDirectory; // "" cancels
    static inline QStringList textRequests; // "title: label|start"
    static inline QStringList textAnswers;  // in turn; none left: cancelled

    static void install()
    {
        UiHooks::setWarning([](QWidget *, const QString &title, const QString &text) {
            warnings << title + ": " + text;
        });
        UiHooks::setInformation([](QWidget *, const QString &title, const QString &text) {
            information << title + ": " + text;
        });
        UiHooks::setQuestion([](QWidget *, const QString &title, const QString &text) {
            questions << title + ": " + text;
            return !questionAnswers.isEmpty() && questionAnswers.takeFirst();
        });
        UiHooks::setTextPrompt(
            [](QWidget *, const QString &title, const QString &label, QString *text) {
                textRequests << title + ": " + label + '|' + *text;
                if (textAnswers.isEmpty())
                    return false;
                *text = textAnswers.takeFirst();
                return true;
            });
        UiHooks::setDirectoryChooser([](QWidget *, const QString &caption, const QString &start) {
            directoryRequests << caption + '|' + start;
            return chosenDirectory;
        });
    }

    static void clear()
    {
        warnings.clear();
        information.clear();
        questions.clear();
        questionAnswers.clear();
        directoryRequests.clear();
        chosenDirectory.clear();
        textRequests.clear();
        textAnswers.clear();
    }
};
