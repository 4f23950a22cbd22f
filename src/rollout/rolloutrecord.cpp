/*
 * Translates the stored state words for display and counts a record's devices by state; a word it
 * does not know comes back unchanged instead of failing.
 */
#include "rollout/rolloutrecord.h"

QString RolloutDevice::stateText(const QString &state)
{
    if (state == pending)
        return tr("pending");
    if (state == sending)
        return tr("sending");
    if (state == waiting)
        return tr("waiting for the version");
    if (state == installed)
        return tr("installed");
    if (state == skipped)
        return tr("skipped");
    if (state == failed)
        return tr("failed");
    return state;
}

int RolloutRecord::count(const QString &deviceState) const
{
    int n = 0;
    // Counted anew on each call from the list in memory, so a changed state shows at once, whether
    // it has been saved or not.
    for (const RolloutDevice &device : devices)
        n += device.state == deviceState ? 1 : 0;
    return n;
}

QString RolloutRecord::stateText(const QString &state)
{
    if (state == running)
        return tr("running");
    if (state == paused)
        return tr("paused");
    if (state == waitingForGoAhead)
        return tr("waiting for the go-ahead");
    if (state == halted)
        return tr("halted");
    if (state == aborted)
        return tr("aborted");
    if (state == finished)
        return tr("finished");
    return state;
}
