#pragma once

#include "tray/views/trayelement.h"

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QSizeF>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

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
    // Room for `n` frames of `size` in a row: the first one's frame (the
    // others follow it step() apart). Nothing is made for them.
    QRectF nextRun(QSizeF size, qsizetype n)
    {
        const QRectF first = next(size);
        const qreal along = m_vertical ? size.height() : size.width();
        if (n > 1)
            m_pos += qreal(n - 1) * (along + m_spacing);
        return first;
    }
    // How far apart the frames of a run of `size` stand.
    [[nodiscard]] qreal step(QSizeF size) const { return (m_vertical ? size.height() : size.width()) + m_spacing; }
    [[nodiscard]] bool isVertical() const { return m_vertical; }
    [[nodiscard]] qreal end() const { return m_pos; }
    [[nodiscard]] bool isEmpty() const { return m_count == 0; }

private:
    bool m_vertical;
    qreal m_pos;
    qreal m_spacing;
    qreal m_middle;
    int m_count = 0;
};

// The items [first, last) of a run of `count` items, each `length` long and
// `step` apart from `start` along a line, that reach into [from, to): only
// these are built, however long the run.
[[nodiscard]] inline std::pair<qsizetype, qsizetype> runIn(qreal start, qreal length, qreal step, qsizetype count,
                                                          qreal from, qreal to)
{
    if (count <= 0 || step <= 0 || to <= from)
        return {0, 0};
    const qsizetype first = std::max<qsizetype>(0, qsizetype(std::floor((from - start - length) / step)) + 1);
    const qsizetype last = std::min<qsizetype>(count, qsizetype(std::ceil((to - start) / step)));
    return {first, std::max(first, last)};
}

// An element that takes no input and draws nothing, spanning a scroller's
// whole content: how far it scrolls when only part of the content is built.
[[nodiscard]] inline TrayElement scrollExtent(QString key, const QRectF &frame)
{
    TrayElement e;
    e.key = std::move(key);
    e.frame = frame;
    e.takesInput = false;
    return e;
}

// A scroller's children: `items` in order, with the built thumbnails put in
// before the item at `thumbsAt` (at the end when it is past the last).
inline void fillScroller(TrayElement &scroller, std::vector<TrayElement> &items, std::vector<TrayElement> &built,
                         qsizetype thumbsAt)
{
    for (qsizetype i = 0; i <= qsizetype(items.size()); ++i) {
        if (i == thumbsAt) {
            for (TrayElement &t : built)
                scroller.children.push_back(std::move(t));
        }
        if (i < qsizetype(items.size()))
            scroller.children.push_back(std::move(items[size_t(i)]));
    }
}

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
