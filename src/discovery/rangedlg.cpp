/*
 * Takes two addresses as masked text and closes with OK only when they form a range. accept() asks
 * problem() for a reason: without one the dialog closes, otherwise the reason is shown and the
 * texts stay as typed. The line edits are the only store of the addresses, since from() and to()
 * parse the texts anew on each call.
 */
#include "discovery/rangedlg.h"

#include "discovery/addressentry.h"
#include "discovery/iprange.h"
#include "discovery/rangevalidator.h"
#include "ui_rangedlg.h"

#include <QMessageBox>
#include <QPushButton>

RangeDlg::RangeDlg(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::RangeDlg>())
{
    ui->setupUi(this);
    setWindowTitle(tr("Search via IP range"));

    // One validator can serve both edits because validate() keeps no state between calls; the
    // dialog owns it.
    auto *validator = new RangeValidator(this);
    for (QLineEdit *edit : {ui->leFrom, ui->leTo}) {
        edit->setInputMask(QStringLiteral("000.000.000.000; "));
        edit->setText(QStringLiteral("000.000.000.000"));
        edit->setValidator(validator);
        new AddressEntry(edit);
    }
    ui->buttonBox->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &RangeDlg::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    ui->leFrom->setFocus();
    ui->leFrom->setCursorPosition(0);
}

// Defined here, where Ui::RangeDlg is a complete type, as the unique_ptr needs that to delete it.
RangeDlg::~RangeDlg() = default;

QHostAddress RangeDlg::from() const
{
    return IpRange::parseAddress(ui->leFrom->text());
}

QHostAddress RangeDlg::to() const
{
    return IpRange::parseAddress(ui->leTo->text());
}

void RangeDlg::setRange(const QHostAddress &from, const QHostAddress &to)
{
    m_editing = true;
    ui->leFrom->setText(IpRange::paddedAddress(from));
    ui->leTo->setText(IpRange::paddedAddress(to));
}

QString RangeDlg::problem() const
{
    // Parsing is checked first, because a null address would turn into 0 below and be compared as
    // if it had been typed.
    for (const QLineEdit *edit : {ui->leFrom, ui->leTo}) {
        if (IpRange::parseAddress(edit->text()).isNull())
            return tr("\"%1\" is not an address.").arg(edit->text());
    }
    const quint32 first = from().toIPv4Address();
    const quint32 last = to().toIPv4Address();
    if (first > last)
        return tr("The first address is higher than the last.");
    if (first == last)
        return tr("The first address is the same as the last.");
    return QString();
}

void RangeDlg::accept()
{
    const QString reason = problem();
    if (reason.isEmpty()) {
        QDialog::accept();
        return;
    }
    const QString first = m_editing ? from().toString() : ui->leFrom->text();
    const QString last = m_editing ? to().toString() : ui->leTo->text();
    QMessageBox box(QMessageBox::Warning, tr("Search via IP range"),
                    tr("The range %1 - %2 is not valid.").arg(first, last), QMessageBox::Ok, this);
    box.setInformativeText(reason);
    box.exec();
    // Back to the address to mend, input kept.
    QLineEdit *edit = IpRange::parseAddress(ui->leFrom->text()).isNull() ? ui->leFrom : ui->leTo;
    // When both texts parse and only their order is wrong, the second address gets the focus.
    edit->setFocus();
}
