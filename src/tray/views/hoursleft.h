#pragma once

#include <QDateTime>
#include <QString>

class Clock;

// The whole hours from the clock's now until `until`, rounded up and at
// least 1 (a moment already past gives 1), as "N h".
[[nodiscard]] QString hoursLeftText(const QDateTime &until, const Clock &clock);
