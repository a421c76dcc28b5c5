/*
 * Measures and draws text with its digits in equal cells by splitting it into runs of digits and
 * of other characters. width() and draw() walk the same runs with the same cell and advances, so
 * the measured width matches what is drawn; a change to one has to be made in the other.
 */
#include "ui/monodigits.h"

#include <QFontMetricsF>
#include <QPainter>

namespace MonoDigits {

namespace {
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Runs of digits and of other text, in order.
template <class F>
void forEachRun(const QString &text, F &&f)
{
    qsizetype start = 0;
    while (start < text.size()) {
        const bool digits = isAsciiDigit(text.at(start));
        qsizetype end = start;
        // The first character matches its own kind, so each run holds at least one and the outer
        // loop ends: "12:05" gives "12", ":" and "05".
        while (end < text.size() && isAsciiDigit(text.at(end)) == digits)
            ++end;
        f(QStringView(text).mid(start, end - start), digits);
        start = end;
    }
}
} // namespace

qreal digitAdvance(const QFont &font)
{
    const QFontMetricsF metrics(font);
    qreal widest = 0;
    for (char c = '0'; c <= '9'; ++c)
        widest = std::max(widest, metrics.horizontalAdvance(QChar(c)));
    return widest;
}

qreal width(const QString &text, const QFont &font)
{
    const QFontMetricsF metrics(font);
    const qreal cell = digitAdvance(font);
    qreal total = 0;
    forEachRun(text, [&](QStringView run, bool digits) {
        total += digits ? cell * run.size() : metrics.horizontalAdvance(run.toString());
    });
    return total;
}

void draw(QPainter &p, QPointF origin, const QString &text, const QFont &font)
{
    const QFontMetricsF metrics(font);
    const qreal cell = digitAdvance(font);
    p.save();
    p.setFont(font);
    qreal x = origin.x();
    forEachRun(text, [&](QStringView run, bool digits) {
        if (!digits) {
            const QString s = run.toString();
            p.drawText(QPointF(x, origin.y()), s);
            x += metrics.horizontalAdvance(s);
            return;
        }
        for (QChar c : run) {
            const qreal advance = metrics.horizontalAdvance(c);
            // With a cell of 8 and a digit 6 wide, the digit is shifted by 1 and x still moves on
            // by 8.
            p.drawText(QPointF(x + (cell - advance) / 2, origin.y()), QString(c));
            x += cell;
        }
    });
    p.restore();
}

} // namespace MonoDigits
