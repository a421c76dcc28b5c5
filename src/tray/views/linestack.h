#pragma once

#include "tray/views/trayelement.h"

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QSizeF>

// Lays frames one after another along a line (across or down), `spacing`
// apart, each centred on the line's middle. The compact trays' rows.
class LineStack
{
public:
    LineStack(bool vertical, qreal start, qreal spacing, qreal middle)
        : m_vertical(vertical), m_pos(start), m_spacing(spacing), m_middle(middle)
    {
    }

    // The next frame of `size` (width × height as drawn).
    QRectF next(QSizeF size)
    {
        if (m_count++ > 0)
            m_pos += m_spacing;
        const qreal along = m_vertical ? size.height() : size.width();
        const qreal across = m_vertical ? size.width() : size.height();
        const qreal crossAt = m_middle - across / 2;
        const QRectF r = m_vertical ? QRectF(crossAt, m_pos, size.width(), size.height())
                                    : QRectF(m_pos, crossAt, size.width(), size.height());
        m_pos += along;
        return r;
    }
    [[nodiscard]] qreal end() const { return m_pos; }
    [[nodiscard]] bool isEmpty() const { return m_count == 0; }

private:
    bool m_vertical;
    qreal m_pos;
    qreal m_spacing;
    qreal m_middle;
    int m_count = 0;
};

// A 1-point divider between a compact tray's groups; it takes no input.
[[nodiscard]] inline TrayElement lineDivider(QString key, const QRectF &frame, QColor color)
{
    TrayElement e;
    e.key = std::move(key);
    e.frame = frame;
    e.takesInput = false;
    e.paint = [color](QPainter &p, const TrayPaintState &s) { p.fillRect(s.frame, color); };
    return e;
}
