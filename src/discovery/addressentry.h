#pragma once

#include <QObject>
#include <QString>

class QKeyEvent;
class QLineEdit;
class QPoint;

// Lets a line edit with the mask "000.000.000.000" take addresses the way people type
// them. Digits fill the current octet from the right ("1", "12", "127" show as 001, 012,
// 127); a third digit or a typed "." ends the octet and moves to the next one, so that
// "127.0.9.1" gives 127.000.009.001. A pasted or dropped complete address fills all four
// octets; other pasted text is typed character by character. The edit's validator
// judges every step with the cursor inside the octet being typed, so that an octet is
// held to its range only once it is complete. Created as a child of the edit it serves.
class AddressEntry : public QObject
{
    Q_OBJECT
public:
    explicit AddressEntry(QLineEdit *edit);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool keyPress(const QKeyEvent *event);
    void typeDigit(QChar digit);
    void endOctet();
    void paste(const QString &text);
    void showContextMenu(const QPoint &globalPos);
    // Puts text into the edit, cursor at cursor, unless the validator refuses it with the
    // cursor at judgedAt.
    bool apply(const QString &text, int judgedAt, int cursor);
    // The position typing goes to; forgets the octet being typed when the user has moved
    // away from where typing left off or the text was changed otherwise.
    int typingPosition();
    void forget();

    QLineEdit *m_edit;
    int m_octet = -1;     // the octet being typed, -1 when none
    QString m_typed;      // the digits typed into it so far
    bool m_ended = false; // it was reached by ending the octet before it
    int m_cursor = -1;    // where typing left the cursor
    QString m_left;       // and the text it left
};
