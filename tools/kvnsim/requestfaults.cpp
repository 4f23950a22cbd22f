#include "requestfaults.h"

#include "httpexchange.h"
#include "kvnxmlwriter.h"

#include <QPointer>
#include <QTimer>

bool RequestFaults::intercept(HttpExchange *exchange, const Faults &faults)
{
    if (!faults.appliesTo(exchange->request().path))
        return false;
    if (faults.hang) {
        exchange->hang();
        return true;
    }
    if (faults.status != 0) {
        deliver(exchange, HttpResponse::error(faults.status), faults);
        return true;
    }
    return false;
}

void RequestFaults::mangleXml(HttpResponse *response, const Faults &faults)
{
    if (!response->isXml())
        return;
    if (!faults.error.isEmpty()) {
        const QByteArray root = "<kvnxml version=\"1.0\">\n";
        const qsizetype at = response->body.indexOf(root);
        if (at >= 0) {
            response->body.insert(at + root.size(), "<error>" +
                                                        KvnXmlWriter::escapeText(faults.error) +
                                                        "</error>\n");
        }
    }
    if (faults.xml == "malformed") {
        // A closing tag that does not match: a parse error in the middle of the reply.
        const QByteArray end = "</kvnxml>";
        const qsizetype at = response->body.lastIndexOf(end);
        if (at >= 0)
            response->body.replace(at, end.size(), "</kvnxml-broken>");
    } else if (faults.xml == "truncated") {
        response->body.truncate(response->body.size() / 2);
    }
}

void RequestFaults::deliver(HttpExchange *exchange, HttpResponse response, const Faults &faults)
{
    const bool applies = faults.appliesTo(exchange->request().path);
    if (applies)
        mangleXml(&response, faults);
    if (!applies || faults.latencyMs <= 0) {
        exchange->respond(response);
        return;
    }
    QPointer<HttpExchange> guard(exchange);
    QTimer::singleShot(faults.latencyMs, Qt::PreciseTimer, exchange, [guard, response] {
        if (guard)
            guard->respond(response);
    });
}
