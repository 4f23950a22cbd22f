#pragma once

#include <QByteArrayView>
#include <QString>

#include <array>

// Short texts converted from UTF-8, shared while they keep coming back. A device's reply
// repeats a few short texts thousands of times (the line breaks between its tags, the
// parameter names, values such as "9100"); converted one by one, each would be an
// allocation of its own, made, kept and freed again. A text seen recently is handed out
// again as the same implicitly shared string instead.
//
// The devices of a fleet answer alike (the same parameter names, versions, states), so a
// table lives as long as its thread and serves every reply read there: the refresh reads
// one short reply per device, and a table of a reply's own would see each text once.
class RecentTexts
{
public:
    // The text of the bytes, as QString::fromUtf8() gives it.
    QString text(QByteArrayView utf8);

    // Longer texts are rarely repeated: they are converted every time.
    static constexpr qsizetype maxShared = 32;

    // The calling thread's tables: one for names, one for texts, so that the few names
    // never lose their places to the many texts.
    static RecentTexts &names();
    static RecentTexts &texts();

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
