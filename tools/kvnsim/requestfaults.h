#pragma once

#include "faults.h"

struct HttpResponse;
class HttpExchange;

// Applies the per-request faults of a device or of the update server.
class RequestFaults
{
public:
    // Hangs or answers with the fault status; true when the request is dealt with.
    static bool intercept(HttpExchange *exchange, const Faults &faults);
    // Breaks an XML answer as the faults say, then sends it, after the latency if any.
    static void deliver(HttpExchange *exchange, HttpResponse response, const Faults &faults);
    static void mangleXml(HttpResponse *response, const Faults &faults);
    // Puts the body into chunked transfer encoding.
    static void encodeChunked(HttpResponse *response);
};
