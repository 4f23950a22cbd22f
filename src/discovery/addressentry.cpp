#include "discovery/addressentry.h"

#include "discovery/iprange.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QValidator>

#include <memory>

namespace {

constexpr int octetWidth = 4; // three digits and the dot
constexpr int lastOctet = 3;
constexpr int addressEnd = 15;

int octetStart(int octet)
{
    return octet * octetWidth;
}

// Where the digits of an octet end: the validator's limit for that octet.
int octetEnd(int octet)
{
    return octetStart(octet) + 3;
}

// Where the cursor waits while an octet is typed: on its last digit, where the next digit
// comes in (the mask's cursor cannot stand on the dot).
int octetTyping(int octet)
{
    return octetStart(octet) + 2;
}

bool isTypedDigit(const QString &text)
{
    return text.size() == 1 && text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9');
}

} // namespace

AddressEntry::AddressEntry(QLineEdit *edit) : QObject(edit), m_edit(edit)
{
    edit->installEventFilter(this);
}

bool AddressEntry::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_edit)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        return keyPress(static_cast<QKeyEvent *>(event));
    case QEvent::ContextMenu:
        showContextMenu(static_cast<QContextMenuEvent *>(event)->globalPos());
        return true;
    case QEvent::MouseButtonRelease: {
        // The edit would insert the selection clipboard as it is, mask and all.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (mouse->button() != Qt::MiddleButton || !clipboard->supportsSelection())
            return false;
        paste(clipboard->text(QClipboard::Selection));
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        paste(drop->mimeData()->text());
        drop->acceptProposedAction();
        return true;
    }
    default:
        return false;
    }
}

bool AddressEntry::keyPress(const QKeyEvent *event)
{
    if (event->matches(QKeySequence::Paste)) {
        paste(QGuiApplication::clipboard()->text());
        return true;
    }
    const Qt::KeyboardModifiers commands = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    const QString text = event->text();
    if (!(event->modifiers() & commands)) {
        if (isTypedDigit(text)) {
            typeDigit(text.at(0));
            return true;
        }
        // Some keypads put a comma where the dot is.
        if (text == QLatin1String(".") ||
            (text == QLatin1String(",") && event->modifiers() & Qt::KeypadModifier)) {
            endOctet();
            return true;
        }
    }
    forget();
    return false;
}

void AddressEntry::typeDigit(QChar digit)
{
    const int position = typingPosition();
    if (m_octet < 0) {
        m_octet = qMin(position / octetWidth, lastOctet);
        m_typed.clear();
    }
    const int octet = m_octet;
    if (m_typed.size() == 3)
        return; // the last octet is complete; there is nowhere further to go
    const QString typed = m_typed + digit;
    QString text = m_edit->displayText();
    text.replace(octetStart(octet), 3, typed.rightJustified(3, QLatin1Char('0')));

    const bool complete = typed.size() == 3;
    const bool moveOn = complete && octet < lastOctet;
    int cursor = octetTyping(octet);
    if (moveOn)
        cursor = octetStart(octet + 1);
    else if (complete)
        cursor = addressEnd; // the last octet is complete
    // An octet still being typed may be out of range for now ("0" on the way to "010").
    const int judgedAt = complete ? octetEnd(octet) : octetStart(octet);
    if (!apply(text, judgedAt, cursor))
        return;
    m_ended = moveOn;
    if (moveOn) {
        m_octet = octet + 1;
        m_typed.clear();
    } else {
        m_typed = typed;
    }
}

void AddressEntry::endOctet()
{
    const int position = typingPosition();
    if (m_octet >= 0 && m_ended && m_typed.isEmpty()) {
        // "127." : the third digit has already moved on.
        m_ended = false;
        return;
    }
    const int octet = m_octet >= 0 ? m_octet : qMin(position / octetWidth, lastOctet);
    if (octet == lastOctet)
        return;
    // The octet is shown complete already; it must now be in range as it stands.
    if (!apply(m_edit->displayText(), octetEnd(octet), octetStart(octet + 1)))
        return;
    m_octet = octet + 1;
    m_typed.clear();
    m_ended = true;
}

void AddressEntry::paste(const QString &text)
{
    const QString pasted = text.trimmed();
    const QHostAddress address = IpRange::parseAddress(pasted);
    if (!address.isNull()) {
        forget();
        apply(IpRange::paddedAddress(address), addressEnd, addressEnd);
        return;
    }
    for (const QChar c : pasted) {
        if (isTypedDigit(QString(c)))
            typeDigit(c);
        else if (c == QLatin1Char('.'))
            endOctet();
    }
}

void AddressEntry::showContextMenu(const QPoint &globalPos)
{
    const std::unique_ptr<QMenu> menu(m_edit->createStandardContextMenu());
    // The edit's own "Paste" would insert the text as it is; ours takes its place.
    const QString pasteText = QLineEdit::tr("&Paste");
    for (QAction *standard : menu->actions()) {
        if (!standard->text().startsWith(pasteText))
            continue;
        auto *replacement = new QAction(standard->text(), menu.get());
        replacement->setEnabled(standard->isEnabled());
        connect(replacement, &QAction::triggered, this,
                [this] { paste(QGuiApplication::clipboard()->text()); });
        menu->insertAction(standard, replacement);
        menu->removeAction(standard);
        break;
    }
    menu->exec(globalPos);
}

bool AddressEntry::apply(const QString &text, int judgedAt, int cursor)
{
    if (const QValidator *validator = m_edit->validator()) {
        QString judged = text;
        if (validator->validate(judged, judgedAt) == QValidator::Invalid)
            return false;
    }
    m_edit->setText(text);
    m_edit->setCursorPosition(cursor);
    m_cursor = m_edit->cursorPosition();
    m_left = m_edit->displayText();
    return true;
}

int AddressEntry::typingPosition()
{
    int position = m_edit->cursorPosition();
    if (m_edit->hasSelectedText()) {
        position = m_edit->selectionStart();
        m_edit->setCursorPosition(position);
    }
    if (position != m_cursor || m_edit->displayText() != m_left)
        forget();
    return position;
}

void AddressEntry::forget()
{
    m_octet = -1;
    m_typed.clear();
    m_ended = false;
    m_cursor = -1;
    m_left.clear();
}
