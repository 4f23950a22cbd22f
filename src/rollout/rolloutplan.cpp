/*
 * Turns a plan's counts into stage numbers and a failure limit, in whole-number arithmetic.
 */
#include "rollout/rolloutplan.h"

#include <QtGlobal>

int RolloutPlan::canaryCount() const
{
    return qBound(0, canary, int(hosts.size()));
}

int RolloutPlan::stageOf(int position) const
{
    const int canaries = canaryCount();
    if (position < canaries)
        return 0;
    // With 12 hosts, canary 1 and batch 5, positions 1 to 5 give stage 1 and position 11 gives
    // stage 3.
    return (canaries > 0 ? 1 : 0) + (position - canaries) / qMax(1, batch);
}

int RolloutPlan::stageCount() const
{
    return hosts.isEmpty() ? 0 : stageOf(int(hosts.size()) - 1) + 1;
}

int RolloutPlan::allowedFailures() const
{
    if (maxFailures >= 0)
        return maxFailures;
    const qint64 after = hosts.size() - canaryCount();
    // Rounds down: 10% of 22 devices allows 2 failures, of 9 none.
    return int(after * maxFailuresPercent / 100);
}

QString RolloutPlan::budgetText() const
{
    return maxFailures >= 0 ? QString::number(maxFailures)
                            : QString::number(maxFailuresPercent) + QLatin1Char('%');
}
