#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QtTest>

// The one child of `parent` (at any depth) with this object name and type, the way a GUI
// test reaches a widget or action the user sees: by the name its form gives it.
//
//     namedChild<QLineEdit>(&dialog, "leHttpPort")->setText("8080");
//
// A name that no child of that type has, or that two have, fails the running test at the
// caller's line and ends the test program: the test would otherwise go on with a widget
// that is not the one it means.
template <typename T>
T *namedChild(const QObject *parent, const QString &name, const char *file = __builtin_FILE(),
              int line = __builtin_LINE())
{
    const QList<T *> found = parent->findChildren<T *>(name);
    if (found.size() == 1)
        return found.first();
    const QByteArray message =
        QStringLiteral("%1 %2 named \"%3\" in %4")
            .arg(found.isEmpty() ? QStringLiteral("no") : QString::number(found.size()),
                 QString::fromLatin1(T::staticMetaObject.className()), name,
                 QString::fromLatin1(parent->metaObject()->className()))
            .toUtf8();
    QTest::qFail(message.constData(), file, line);
    qFatal("%s", message.constData());
    return nullptr; // not reached: qFatal() ends the program
}
