#pragma once

#include <QLabel>

// The information banner of several dialogs: white, with an info icon on the left that
// the text never covers and the banner is always tall enough for.
class QInfo : public QLabel
{
    Q_OBJECT
public:
    explicit QInfo(QWidget *parent = nullptr);

    // A banner that calls attention (a process running on the device): yellow.
    void setHighlighted(bool on);
};
