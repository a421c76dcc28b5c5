/*
 * Strips the seconds from a locale's short time format in one pass, then formats times with the
 * result. Date-times are first converted to the requested zone.
 */
#include "model/shorttime.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

namespace ShortTime {

QString format(const QLocale &locale)
{
    // A short form that carries seconds loses them, with the separator
    // before them and any fraction after. Quoted text stays.
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    QString out;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar ch = format.at(i);
        if (ch == u'\'') {
            // Copies quoted text with its quotes, so an "s" inside it isn't taken for seconds; an
            // unclosed quote runs to the end.
            qsizetype end = format.indexOf(u'\'', i + 1);
            end = end < 0 ? format.size() : end + 1;
            out += format.mid(i, end - i);
            i = end;
            continue;
        }
        if (ch == u's') {
            // Removes the separator already copied: "h:mm:ss AP" has "h:mm:" here, becomes "h:mm",
            // and later gains " AP". Letters and closing quotes stop the removal.
            while (!out.isEmpty() && !out.back().isLetter() && out.back() != u'\'')
                out.chop(1);
            while (i < format.size() && format.at(i) == u's')
                ++i;
            if (i + 1 < format.size() && (format.at(i) == u'.' || format.at(i) == u',') && format.at(i + 1) == u'z') {
                ++i;
                while (i < format.size() && format.at(i) == u'z')
                    ++i;
            }
            continue;
        }
        out += ch;
        ++i;
    }
    return out;
}

QString text(const QTime &time, const QLocale &locale)
{
    return locale.toString(time, format(locale));
}

QString text(const QDateTime &at, const QLocale &locale, const QTimeZone &zone)
{
    return text(at.toTimeZone(zone).time(), locale);
}

} // namespace ShortTime
