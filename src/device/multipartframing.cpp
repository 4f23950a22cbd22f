/*
 * Builds the framing from a single boundary constant, so that head, closing and content type
 * agree.
 */
#include "device/multipartframing.h"

namespace {

const QByteArray boundary = "8fzn2L";

} // namespace

QByteArray MultipartFraming::partHead(const QByteArray &field, const QByteArray &fileName)
{
    return "--" + boundary + "\r\ncontent-disposition: form-data; name=\"" + field +
           "\"; filename=\"" + fileName + "\"\r\nContent-Transfer-Encoding: binary\r\n\r\n";
}

QByteArray MultipartFraming::closing()
{
    // The leading CRLF belongs to the delimiter, not to the file's bytes.
    return "\r\n--" + boundary + "--\r\n";
}

QByteArray MultipartFraming::contentType()
{
    return "multipart/form-data, boundary=" + boundary;
}
