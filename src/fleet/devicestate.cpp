/*
 * Turns the end of a summary request into one of three states, and a state into its fixed word.
 */
#include "fleet/devicestate.h"

#include "device/kvnrequest.h"

namespace DeviceState {

Kind after(bool error, int errorCode)
{
    // errorCode counts only after a failure; codes other than these two mean NoResponse.
    if (!error)
        return Ok;
    return errorCode == KVNRequest::DeviceError || errorCode == KVNRequest::BadStatus
               ? NotCompatible
               : NoResponse;
}

Kind after(const KVNRequest &request, bool error)
{
    return after(error, request.errorCode());
}

QString name(Kind state)
{
    switch (state) {
    case Ok:
        return QStringLiteral("ok");
    case NotCompatible:
        return QStringLiteral("not compatible");
    case NoResponse:
        break;
    }
    return QStringLiteral("no response");
}

} // namespace DeviceState
