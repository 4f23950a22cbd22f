/*
 * Answers the web interface of a device with the old protocol, where installing an image takes two
 * requests. The upload checks the image header and remembers it in m_uploaded under the file's
 * base name; the apply request names that image, takes it out of the map and installs it into the
 * device state. Failures are HTML pages with status 200, so a client has to read the page to learn
 * the outcome.
 */
#include "oldprotocol.h"

#include "formdata.h"
#include "htmlpages.h"
#include "httpexchange.h"
#include "imageinstall.h"
#include "multipartsink.h"
#include "simdevice.h"
#include "uploadedpart.h"

OldProtocol::OldProtocol(SimDevice *device) : QObject(device), m_device(device) {}

std::optional<HttpResponse> OldProtocol::handle(HttpExchange *exchange)
{
    const HttpRequest &request = exchange->request();
    if (request.path.startsWith("/binary/") || request.path.startsWith("/backups/"))
        return HttpResponse::error(404);
    if (request.path == "/admin/sw_upload.php") {
        if (request.method == "POST")
            return upload(exchange);
        return HttpResponse::html(200, HtmlPages::uploadForm(m_device->state().hostname));
    }
    if (request.path == "/cgi-bin/apply.cgi")
        return apply(FormData(exchange->body()).value("in")); // the form, not the query

    // Leaves the path to the caller, which answers 404.
    return std::nullopt;
}

HttpResponse OldProtocol::upload(HttpExchange *exchange)
{
    // The sink has this type only if one was attached when the request head came in; otherwise the
    // cast gives null.
    auto *multipart = dynamic_cast<MultipartSink *>(exchange->bodySink());
    if (!multipart || !multipart->isComplete() || !multipart->firstFile())
        return HttpResponse::html(200, HtmlPages::failure("The upload could not be read."));
    UploadedPart *part = multipart->firstFile();
    ImageHeader header;
    const ImageHeader::Check check = ImageHeader::check(part->head(), part->size(), &header);
    if (check != ImageHeader::Check::Valid)
        return HttpResponse::html(200, HtmlPages::failure(ImageHeader::checkText(check) + '.'));
    if (header.kind != "sw" && header.kind != "mod")
        return HttpResponse::html(200, HtmlPages::failure("This image type is not supported."));
    // A second upload with the same base name replaces the first.
    m_uploaded.insert(part->baseName(), header);
    return HttpResponse::html(200, HtmlPages::uploadDone(part->baseName()));
}

HttpResponse OldProtocol::apply(const QString &imageName)
{
    const auto image = m_uploaded.constFind(imageName);
    if (image == m_uploaded.constEnd()) {
        return HttpResponse::html(
            200, HtmlPages::failure(QStringLiteral("No uploaded image named %1.").arg(imageName)));
    }
    QString result;
    // Copied before the erase, which invalidates the iterator. The entry is gone even if the
    // installation fails, so the image must be uploaded again.
    const ImageHeader header = *image;
    m_uploaded.erase(image);
    if (!ImageInstall::applyOld(&m_device->state(), header, &result))
        return HttpResponse::html(200, HtmlPages::failure(result));
    return HttpResponse::html(200, HtmlPages::applyDone(imageName, result));
}
