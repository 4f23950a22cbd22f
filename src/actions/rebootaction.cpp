/*
 * Asks each device to reboot with a single request and words the result from the error counts.
 */
#include "actions/rebootaction.h"

#include "device/deviceoperations.h"
#include "device/kvnrequest.h"

bool RebootAction::sendRequest(const QString &device)
{
    return request()->doRequest(device, DeviceOperations::uri(DeviceOperations::reboot));
}

QString RebootAction::resultText() const
{
    // Tested before the partial case: with current() at 3, three errors give this text, one error
    // the next.
    if (errors() == current())
        return tr("Failed to send reboot request to the selected devices");
    if (errors() > 0)
        return tr("Sent reboot request to %1 devices with %2 errors").arg(total()).arg(errors());
    return tr("All devices have received the reboot request.");
}
