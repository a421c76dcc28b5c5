/*
 * Matches seconds against the list of idle gaps, so a gap left out there can't be read.
 */
#include "model/settingsenums.h"

QList<IdleGap> allIdleGaps()
{
    return {IdleGap::tenMinutes, IdleGap::thirtyMinutes, IdleGap::oneHour, IdleGap::twoHours, IdleGap::never};
}

std::optional<IdleGap> idleGapFromRawValue(qint64 seconds)
{
    for (IdleGap g : allIdleGaps())
        if (rawValue(g) == seconds)
            return g;
    return std::nullopt;
}
