#pragma once

#include <QString>

class QDateTime;
class QLocale;
class QTime;
class QTimeZone;

// The one short time style of everything that shows a capture's or a batch's
// time: hours and minutes in the locale's own order and separators, never
// seconds, whatever the locale's short form holds ("13:23" in C, "1:23 PM"
// in en_US).
namespace ShortTime {

// The locale's short time format without its seconds: the C locale's
// "HH:mm:ss" becomes "HH:mm".
[[nodiscard]] QString format(const QLocale &locale);
// `time` in that format.
[[nodiscard]] QString text(const QTime &time, const QLocale &locale);
// The time of day `at` shows in `zone`, in that format.
[[nodiscard]] QString text(const QDateTime &at, const QLocale &locale, const QTimeZone &zone);

} // namespace ShortTime
