#pragma once

#include <QByteArray>

// Makes the bytes of a reply that names no encoding into UTF-8 an XML parser takes, chunk
// by chunk, keeping the data: older devices write ISO 8859-1 ("B\xfcro") and echo back the
// Latin-1 texts the manager sends them, and some let control characters through. A byte
// sequence that is not valid UTF-8 is read as Latin-1; a control character that XML does
// not allow (all below U+0020 but tab, line feed and carriage return) is dropped. Valid
// UTF-8 passes unchanged and uncopied. A sequence cut by the end of a chunk is completed
// from the next one, so the result does not depend on where the reply was split.
class LenientUtf8
{
public:
    // The chunk itself when nothing needed changing, otherwise a buffer of this object that
    // stays valid until the next call.
    const QByteArray &repair(const QByteArray &chunk);
    // At the end of the reply: the bytes of a sequence that never completed, as Latin-1.
    QByteArray flush();
    void reset();

private:
    QByteArray m_carry;  // the start of a sequence cut by the end of the last chunk
    QByteArray m_joined; // the carry followed by the next chunk
    QByteArray m_out;
};
