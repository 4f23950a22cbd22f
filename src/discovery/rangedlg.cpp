#include "discovery/rangedlg.h"

#include "discovery/iprange.h"
#include "discovery/rangevalidator.h"
#include "ui_rangedlg.h"

#include <QStringList>

RangeDlg::RangeDlg(QWidget *parent) : QDialog(parent), ui(new Ui::RangeDlg)
{
    ui->setupUi(this);
    setWindowTitle(tr("Search via IP range"));

    auto *validator = new RangeValidator(this);
    for (QLineEdit *edit : {ui->leFrom, ui->leTo}) {
        edit->setInputMask(QStringLiteral("000.000.000.000; "));
        edit->setText(QStringLiteral("000.000.000.000"));
        edit->setValidator(validator);
    }
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    ui->leFrom->setFocus();
    ui->leFrom->setCursorPosition(0);
}

RangeDlg::~RangeDlg()
{
    delete ui;
}

QHostAddress RangeDlg::from() const
{
    return IpRange::parseAddress(ui->leFrom->text());
}

QHostAddress RangeDlg::to() const
{
    return IpRange::parseAddress(ui->leTo->text());
}

QString RangeDlg::fromText() const
{
    return ui->leFrom->text();
}

QString RangeDlg::toText() const
{
    return ui->leTo->text();
}

QString RangeDlg::paddedAddress(const QHostAddress &address)
{
    const quint32 value = address.toIPv4Address();
    QStringList octets;
    for (int shift = 24; shift >= 0; shift -= 8)
        octets << QStringLiteral("%1").arg((value >> shift) & 0xFF, 3, 10, QLatin1Char('0'));
    return octets.join(QLatin1Char('.'));
}

void RangeDlg::setRange(const QHostAddress &from, const QHostAddress &to)
{
    ui->leFrom->setText(paddedAddress(from));
    ui->leTo->setText(paddedAddress(to));
}
