#include "device/recenttexts.h"

#include <cstring>

namespace {

// A few bytes are enough to tell the texts that repeat apart; a full hash of every text
// costs more than the conversion it saves.
size_t place(QByteArrayView utf8, size_t places)
{
    const auto byte = [&utf8](qsizetype at) { return size_t(uchar(utf8.at(at))); };
    const qsizetype last = utf8.size() - 1;
    return (size_t(utf8.size()) * 31 + byte(0) * 7 + byte(last / 2) * 17 + byte(last) * 131) %
           places;
}

} // namespace

RecentTexts &RecentTexts::names()
{
    thread_local RecentTexts table;
    return table;
}

RecentTexts &RecentTexts::texts()
{
    thread_local RecentTexts table;
    return table;
}

QString RecentTexts::text(QByteArrayView utf8)
{
    if (utf8.isEmpty() || utf8.size() > maxShared)
        return QString::fromUtf8(utf8);
    Entry &entry = m_entries[place(utf8, m_entries.size())];
    if (entry.size == utf8.size() &&
        std::memcmp(entry.bytes.data(), utf8.data(), size_t(utf8.size())) == 0)
        return entry.text;
    std::memcpy(entry.bytes.data(), utf8.data(), size_t(utf8.size()));
    entry.size = utf8.size();
    entry.text = QString::fromUtf8(utf8);
    // Conversion reserves a code unit a byte: a shared text keeps no slack of its own.
    entry.text.squeeze();
    return entry.text;
}
