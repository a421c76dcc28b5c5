#include "tray/views/hoursleft.h"

#include "platform/clock.h"

#include <algorithm>

QString hoursLeftText(const QDateTime &until, const Clock &clock)
{
    const qint64 ms = clock.wallTime().msecsTo(until);
    // Rounded up to the hour: any part of an hour left counts as one.
    const qint64 hours = ms <= 0 ? 1 : std::max<qint64>(1, (ms + 3'600'000 - 1) / 3'600'000);
    return QString::number(hours) + QStringLiteral(" h");
}
