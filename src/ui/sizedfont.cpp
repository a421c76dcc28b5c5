#include "ui/sizedfont.h"

#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>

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
