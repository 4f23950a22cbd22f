#pragma once

#include <QLabel>

// The information banner of several dialogs: white, with an info icon on the left.
class QInfo : public QLabel
{
    Q_OBJECT
public:
    explicit QInfo(QWidget *parent = nullptr);
};
