#pragma once

#include <QByteArrayView>
#include <QString>

#include <array>

// Short texts converted from UTF-8, shared while they keep coming back. A device's reply
// repeats a few short texts thousands of times (the line breaks between its tags, the
// parameter names, values such as "9100"); converted one by one, each would be an
// allocation of its own, made, kept and freed again. A text seen recently is handed out
// again as the same implicitly shared string instead.
class RecentTexts
{
public:
    // The text of the bytes, as QString::fromUtf8() gives it.
    QString text(QByteArrayView utf8);

    // Longer texts are rarely repeated: they are converted every time.
    static constexpr qsizetype maxShared = 32;

private:
    struct Entry
    {
        std::array<char, maxShared> bytes;
        qsizetype size = -1; // nothing kept
        QString text;
    };
    // A text has one place, found from its size and a few of its bytes: lookup is one
    // comparison, and a text that comes back often soon takes its place back from one that
    // was seen only once.
    std::array<Entry, 64> m_entries;
};
