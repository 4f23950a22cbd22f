/*
 * Holds one request and the answer to it: respond() stores the answer and signals, and
 * takeResponse() then hands it over once.
 */
#include "httpexchange.h"

HttpExchange::HttpExchange(const HttpRequest &request, const QHostAddress &local,
                           const QHostAddress &peer, QObject *parent)
    : QObject(parent), m_request(request), m_local(local), m_peer(peer)
{
}

QByteArray HttpExchange::body() const
{
    // The cast gives null for a missing sink or another kind, so both read as empty.
    auto *memory = dynamic_cast<MemoryBodySink *>(m_sink.get());
    return memory ? memory->bytes() : QByteArray();
}

bool HttpExchange::bodyOverflowed() const
{
    auto *memory = dynamic_cast<MemoryBodySink *>(m_sink.get());
    return memory && memory->overflowed();
}

void HttpExchange::respond(const HttpResponse &response)
{
    // The first answer wins; m_responded stays set even after takeResponse().
    if (m_responded)
        return;
    m_response = response;
    m_responded = true;
    emit responseReady();
}

HttpResponse HttpExchange::takeResponse()
{
    HttpResponse response = std::move(m_response);
    m_response = HttpResponse();
    return response;
}
