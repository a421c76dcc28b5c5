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

namespace {

// Metrics are asked for many times a frame: made once per font.
const QFontMetricsF &metrics(OverlayFont f)
{
    static const std::array<QFontMetricsF, 9> all = [] {
        return std::array<QFontMetricsF, 9>{
            QFontMetricsF(font(OverlayFont(0))), QFontMetricsF(font(OverlayFont(1))),
            QFontMetricsF(font(OverlayFont(2))), QFontMetricsF(font(OverlayFont(3))),
            QFontMetricsF(font(OverlayFont(4))), QFontMetricsF(font(OverlayFont(5))),
            QFontMetricsF(font(OverlayFont(6))), QFontMetricsF(font(OverlayFont(7))),
            QFontMetricsF(font(OverlayFont(8))),
        };
    }();
    return all.at(std::size_t(f));
}

double digitAdvance(OverlayFont f)
{
    static std::array<double, 9> advances{};
    double &a = advances.at(std::size_t(f));
    if (a == 0)
        a = MonoDigits::digitAdvance(font(f));
    return a;
}

} // namespace

double width(const QString &text, OverlayFont f)
{
    if (!hasMonoDigits(f))
        return metrics(f).horizontalAdvance(text);
    // As MonoDigits lays them out: every ASCII digit one equal advance.
    double total = 0;
    qsizetype start = 0;
    while (start < text.size()) {
        const bool digits = text.at(start) >= u'0' && text.at(start) <= u'9';
        qsizetype end = start;
        while (end < text.size() && (text.at(end) >= u'0' && text.at(end) <= u'9') == digits)
            ++end;
        total += digits ? digitAdvance(f) * double(end - start)
                        : metrics(f).horizontalAdvance(text.mid(start, end - start));
        start = end;
    }
    return total;
}

double height(OverlayFont f)
{
    return metrics(f).height();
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
    return cut.trimmed() + ellipsis;
}

void draw(QPainter &p, Point topLeft, const QString &text, OverlayFont f, const QColor &color)
{
    const QFont &qf = font(f);
    const QPointF baseline(topLeft.x, topLeft.y + metrics(f).ascent());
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
