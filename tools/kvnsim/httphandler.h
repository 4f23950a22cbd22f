#pragma once

class HttpExchange;

// What a listener asks of whoever serves its requests.
class HttpHandler
{
public:
    virtual ~HttpHandler() = default;
    // The head has arrived: choose a body sink, or answer at once (a refused login is
    // answered before a large body is read).
    virtual void headReceived(HttpExchange *exchange) = 0;
    // The whole request has arrived and nothing has been answered yet.
    virtual void requestReceived(HttpExchange *exchange) = 0;
};
