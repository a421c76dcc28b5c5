/*
 * Turns a requested text size into a font and a factor, then measures and paints with that same
 * pair. The two factories fix both in a Face. The constructor divides the font's metrics by the
 * factor once, and draw() shrinks the painter by it, so the stored width and ascent match what is
 * painted.
 */
#include "review/canvas/canvastext.h"

#include "ui/monodigits.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

// The smallest factor that makes a size whole (halves, quarters, …), at most 8.
int magnificationFor(double size)
{
    // Tries the smallest factor first: 13 gives 1, 12.5 gives 2 (25), 11.25 gives 4 (45).
    for (int k = 1; k <= 8; ++k) {
        if (std::abs(size * k - std::round(size * k)) < 1e-3)
            return k;
    }
    // 11.3 fits no factor; at 8 it is 90.4, and rounding that to 90 costs only 0.05 once scaled
    // back.
    return 8;
}

CanvasText::Face faceOf(QFont (*make)(qreal, QFont::Weight), double size, QFont::Weight weight, bool monoDigits)
{
    const int k = magnificationFor(size);
    QFont font = make(size * k, weight);
    if (k > 1)
        font.setHintingPreference(QFont::PreferNoHinting);
    return {font, monoDigits, k};
}

} // namespace

CanvasText::Face CanvasText::monoDigits(double size, QFont::Weight weight)
{
    return faceOf(&Theme::font, size, weight, true);
}

CanvasText::Face CanvasText::monospaced(double size, QFont::Weight weight)
{
    return faceOf(&Theme::monoFont, size, weight, false);
}

CanvasText::CanvasText(QString text, Face face, QColor color)
    : m_text(std::move(text))
    , m_face(std::move(face))
    , m_color(color)
{
    const QFontMetricsF metrics(m_face.font);
    // A Face filled in by hand may hold 0, which would divide by zero here.
    const double k = std::max(m_face.magnification, 1);
    m_width = (m_face.monoDigits ? MonoDigits::width(m_text, m_face.font) : metrics.horizontalAdvance(m_text)) / k;
    m_ascent = metrics.ascent() / k;
    m_descent = metrics.descent() / k;
}

void CanvasText::draw(QPainter &p, QPointF topLeft) const
{
    p.save();
    p.setPen(m_color);
    p.setFont(m_face.font);
    const double k = std::max(m_face.magnification, 1);
    // Moves to the baseline before scaling, because m_ascent is already in view points and would
    // otherwise shrink twice.
    p.translate(topLeft.x(), topLeft.y() + m_ascent);
    p.scale(1 / k, 1 / k);
    if (m_face.monoDigits)
        MonoDigits::draw(p, QPointF(0, 0), m_text, m_face.font);
    else
        p.drawText(QPointF(0, 0), m_text);
    p.restore();
}
