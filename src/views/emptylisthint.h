#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class EmptyListHint;
}

// What the device list shows while it holds no device: how to fill it, with the two ways
// to do so as buttons (find the devices on the network, add one by its address).
class EmptyListHint : public QWidget
{
    Q_OBJECT
public:
    explicit EmptyListHint(QWidget *parent = nullptr);
    ~EmptyListHint() override;

signals:
    void findRequested();
    void addRequested();

private:
    std::unique_ptr<Ui::EmptyListHint> m_ui;
};
