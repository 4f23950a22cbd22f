/*
 * Builds the hint from its form and passes the two button clicks on as signals, so that whoever
 * owns the hint decides what they do.
 */
#include "views/emptylisthint.h"

#include "ui_emptylisthint.h"

EmptyListHint::EmptyListHint(QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::EmptyListHint>())
{
    m_ui->setupUi(this);
    // The list's own background shows around it.
    setAttribute(Qt::WA_NoSystemBackground);
    connect(m_ui->buFindKVNs, &QPushButton::clicked, this, &EmptyListHint::findRequested);
    connect(m_ui->buAddKVN, &QPushButton::clicked, this, &EmptyListHint::addRequested);
}

EmptyListHint::~EmptyListHint() = default;
