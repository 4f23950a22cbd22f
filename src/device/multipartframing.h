#pragma once

#include <QByteArray>

// The framing of every upload body the devices take: multipart/form-data with the
// boundary "8fzn2L" and one part that carries a file in binary:
//
//     "--8fzn2L" CRLF
//     "content-disposition: form-data; name="<field>"; filename="<file>"" CRLF
//     "Content-Transfer-Encoding: binary" CRLF CRLF
//     <the file's bytes> CRLF
//     "--8fzn2L--" CRLF
//
// The one writer of these bytes: bodies built into a file beforehand and the engine's
// part wrapped around a file as it is sent take them from here.
class MultipartFraming
{
public:
    // How a file becomes an upload body; the caller knows which it has.
    enum Mode {
        FilePart,     // a plain file: wrapped in a part of its own as it is read
        PreparedBody, // a body framed beforehand: sent as it is
    };

    // What goes before the file's bytes; field and file name as the device gets them.
    static QByteArray partHead(const QByteArray &field, const QByteArray &fileName);
    // What follows them, closing the body.
    static QByteArray closing();
    // The request's "Content-type" value.
    static QByteArray contentType();
};
