#pragma once

#include <QDialog>
#include <QHostAddress>
#include <QString>

namespace Ui {
class RangeDlg;
}

// Enters or edits one IPv4 range: two masked line edits, "from" and "to".
class RangeDlg : public QDialog
{
    Q_OBJECT
public:
    explicit RangeDlg(QWidget *parent = nullptr);
    ~RangeDlg() override;

    // The line edits' texts as addresses; null when a text does not parse.
    QHostAddress from() const;
    QHostAddress to() const;
    // The line edits' texts as the user left them.
    QString fromText() const;
    QString toText() const;
    // Fills both line edits, every octet zero-padded to three digits to fit the mask.
    void setRange(const QHostAddress &from, const QHostAddress &to);

    static QString paddedAddress(const QHostAddress &address);

private:
    Ui::RangeDlg *ui;
};
