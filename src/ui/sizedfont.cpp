#include "ui/sizedfont.h"

#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace {

// The smallest factor that makes the size whole (halves, quarters, …); past
// eight the size is rounded to an eighth of a point, far below what shows.
int magnificationFor(qreal size)
{
    for (int k = 1; k <= 8; ++k) {
        const qreal scaled = size * k;
        if (std::abs(scaled - std::round(scaled)) < 1e-3)
            return k;
    }
    return 8;
}

// Lays `layout` out in lines of `width` every `step` down, at most
// `maxLines` (0: all); answers how many it made.
int layOutLines(QTextLayout &layout, qreal width, qreal step, int maxLines)
{
    QTextOption option;
    // At word boundaries, and inside a word that is wider than the line (a
    // long file name): such a word would otherwise run past the width and
    // lose its end to the clip.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    int n = 0;
    layout.beginLayout();
    while (maxLines <= 0 || n < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, n * step));
        ++n;
    }
    layout.endLayout();
    return n;
}

} // namespace

SizedFont::SizedFont(qreal size, QFont::Weight weight)
    : m_size(size)
    , m_magnification(magnificationFor(size))
    , m_font(Theme::font(size * m_magnification, weight))
{
    if (m_magnification > 1) {
        // Hinting snaps outlines and advances to the larger font's pixel
        // grid, which the scale would not keep; unhinted they scale exactly.
        m_font.setHintingPreference(QFont::PreferNoHinting);
    }
}

qreal SizedFont::horizontalAdvance(const QString &text) const
{
    return QFontMetricsF(m_font).horizontalAdvance(text) / m_magnification;
}

qreal SizedFont::ascent() const
{
    return QFontMetricsF(m_font).ascent() / m_magnification;
}

qreal SizedFont::descent() const
{
    return QFontMetricsF(m_font).descent() / m_magnification;
}

qreal SizedFont::height() const
{
    return QFontMetricsF(m_font).height() / m_magnification;
}

QRectF SizedFont::boundingRect(const QRectF &rect, int flags, const QString &text) const
{
    const qreal k = m_magnification;
    const QRectF big(rect.topLeft() * k, rect.size() * k);
    const QRectF r = QFontMetricsF(m_font).boundingRect(big, flags, text);
    return QRectF(r.topLeft() / k, r.size() / k);
}

void SizedFont::draw(QPainter &painter, const QRectF &rect, int flags, const QString &text) const
{
    painter.save();
    painter.setFont(m_font);
    if (m_magnification == 1) {
        painter.drawText(rect, flags, text);
    } else {
        const qreal k = m_magnification;
        painter.scale(1 / k, 1 / k);
        painter.drawText(QRectF(rect.topLeft() * k, rect.size() * k), flags, text);
    }
    painter.restore();
}

void SizedFont::draw(QPainter &painter, QPointF baselineStart, const QString &text) const
{
    painter.save();
    painter.setFont(m_font);
    const qreal k = m_magnification;
    painter.scale(1 / k, 1 / k);
    painter.drawText(baselineStart * k, text);
    painter.restore();
}

SizedFont::Wrapped SizedFont::wrap(const QString &text, qreal width, qreal lineSpacing, int maxLines) const
{
    const qreal k = m_magnification;
    QTextLayout layout(text, m_font);
    const qreal line = QFontMetricsF(m_font).height();
    const int n = layOutLines(layout, width * k, line + lineSpacing * k, maxLines);
    return {n, n > 0 ? (n * line + (n - 1) * lineSpacing * k) / k : 0};
}

void SizedFont::drawWrapped(QPainter &painter, QPointF topLeft, const QString &text, qreal width, qreal lineSpacing,
                            int maxLines) const
{
    const qreal k = m_magnification;
    QTextLayout layout(text, m_font);
    layOutLines(layout, width * k, QFontMetricsF(m_font).height() + lineSpacing * k, maxLines);
    painter.save();
    painter.scale(1 / k, 1 / k);
    layout.draw(&painter, topLeft * k);
    painter.restore();
}
