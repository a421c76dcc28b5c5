/*
 * Measures, shortens and draws overlay texts from one shared font table, so measured widths match
 * what is painted. Digit fonts go through MonoDigits for both measuring and drawing, the others
 * through plain Qt. Shortening relies on the same width function.
 */
#include "capture/overlaytext.h"

#include "ui/keychips.h"
#include "ui/monodigits.h"
#include "ui/theme.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <array>

namespace OverlayText {

namespace {

bool hasMonoDigits(OverlayFont f)
{
    return f == OverlayFont::digitsSemibold || f == OverlayFont::digitsMedium || f == OverlayFont::digitsRegular;
}

} // namespace

const QFont &font(OverlayFont f)
{
    // Indexed by the enum's value, so the order must follow OverlayFont. Built once, on the first
    // call; at() throws for a value past the end.
    static const std::array<QFont, 9> fonts = {
        Theme::font(13, QFont::DemiBold), // modeName
        Theme::font(13, QFont::Medium), // entryLabel
        KeyChips::chipFont(), // keyCap
        Theme::font(12, QFont::Medium), // hint
        Theme::font(12, QFont::DemiBold), // notice
        Theme::font(12, QFont::DemiBold), // digitsSemibold
        Theme::font(12, QFont::Medium), // digitsMedium
        Theme::font(12, QFont::Normal), // digitsRegular
        Theme::font(13, QFont::DemiBold), // tagName
    };
    return fonts.at(std::size_t(f));
}

double width(const QString &text, OverlayFont f)
{
    if (hasMonoDigits(f))
        return MonoDigits::width(text, font(f));
    return QFontMetricsF(font(f)).horizontalAdvance(text);
}

double height(OverlayFont f)
{
    return QFontMetricsF(font(f)).height();
}

QString elided(const QString &text, OverlayFont f, double maxWidth)
{
    if (width(text, f) <= maxWidth)
        return text;
    const QString ellipsis = QStringLiteral("…");
    QString cut = text;
    // Text runs are short (a sentence): trimming one character at a time is cheap.
    while (!cut.isEmpty() && width(cut + ellipsis, f) > maxWidth) {
        cut.chop(1);
        if (!cut.isEmpty() && cut.back().isLowSurrogate())
            cut.chop(1);
    }
    // Trimming drops a space left before the ellipsis. If no character fits, the ellipsis is
    // returned alone, even when wider than maxWidth.
    return cut.trimmed() + ellipsis;
}

void draw(QPainter &p, Point topLeft, const QString &text, OverlayFont f, const QColor &color)
{
    const QFont &qf = font(f);
    // Text is placed by its baseline, so the ascent is added: top 10 with ascent 12 gives 22.
    const QPointF baseline(topLeft.x, topLeft.y + QFontMetricsF(qf).ascent());
    p.save();
    p.setPen(color);
    if (hasMonoDigits(f)) {
        MonoDigits::draw(p, baseline, text, qf);
    } else {
        p.setFont(qf);
        p.drawText(baseline, text);
    }
    p.restore();
}

} // namespace OverlayText
