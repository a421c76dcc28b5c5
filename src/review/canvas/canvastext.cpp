#include "review/canvas/canvastext.h"

#include "ui/monodigits.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>

CanvasText::Face CanvasText::monoDigits(double size, QFont::Weight weight)
{
    return {Theme::font(size, weight), true};
}

CanvasText::Face CanvasText::monospaced(double size, QFont::Weight weight)
{
    return {Theme::monoFont(size, weight), false};
}

CanvasText::CanvasText(QString text, Face face, QColor color)
    : m_text(std::move(text))
    , m_face(std::move(face))
    , m_color(color)
{
    const QFontMetricsF metrics(m_face.font);
    m_width = m_face.monoDigits ? MonoDigits::width(m_text, m_face.font) : metrics.horizontalAdvance(m_text);
    m_ascent = metrics.ascent();
    m_descent = metrics.descent();
}

void CanvasText::draw(QPainter &p, QPointF topLeft) const
{
    p.save();
    p.setPen(m_color);
    p.setFont(m_face.font);
    const QPointF baseline(topLeft.x(), topLeft.y() + m_ascent);
    if (m_face.monoDigits)
        MonoDigits::draw(p, baseline, m_text, m_face.font);
    else
        p.drawText(baseline, m_text);
    p.restore();
}
