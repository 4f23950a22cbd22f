#pragma once

#include <QDialog>
#include <QHostAddress>
#include <QString>

#include <memory>

namespace Ui {
class RangeDlg;
}

// Enters or edits one IPv4 range: two masked line edits, "from" and "to", typed the way
// addresses are typed (AddressEntry). OK keeps the dialog open, with a warning that says
// why, until the two addresses make a valid range; Enter is OK and Escape cancels.
class RangeDlg : public QDialog
{
    Q_OBJECT
public:
    explicit RangeDlg(QWidget *parent = nullptr);
    ~RangeDlg() override;

    // The line edits' texts as addresses; null when a text does not parse.
    QHostAddress from() const;
    QHostAddress to() const;
    // Fills both line edits, every octet zero-padded to three digits to fit the mask.
    void setRange(const QHostAddress &from, const QHostAddress &to);

public slots:
    void accept() override;

private:
    // Why the two addresses make no range; empty when they do.
    QString problem() const;

    std::unique_ptr<Ui::RangeDlg> ui;
    bool m_editing = false; // filled by setRange(): the warning names the parsed addresses
};
