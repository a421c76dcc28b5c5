#pragma once

#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <vector>

class QTransform;

// One part of a review icon, in a 16 × 16 grid with y growing downward.
struct IconElement
{
    enum class Kind : quint8 {
        path,     // SVG path data, stroked
        rect,     // a rounded rectangle, stroked
        ellipse,  // centre and radii, stroked
        fillRect, // a rounded rectangle, filled
        rotated,  // inner elements turned clockwise about the grid centre
    };
    Kind kind = Kind::path;
    QString data;                      // path
    qreal x = 0, y = 0, w = 0, h = 0;  // rect, fillRect; ellipse: cx, cy, rx, ry
    qreal radius = 0;                  // rect, fillRect
    qreal angle = 0;                   // rotated, degrees
    std::vector<IconElement> inner;    // rotated

    [[nodiscard]] static IconElement pathData(QString data)
    {
        IconElement e;
        e.data = std::move(data);
        return e;
    }
    [[nodiscard]] static IconElement roundRect(qreal x, qreal y, qreal w, qreal h, qreal radius)
    {
        return box(Kind::rect, x, y, w, h, radius);
    }
    [[nodiscard]] static IconElement ellipse(qreal cx, qreal cy, qreal rx, qreal ry)
    {
        return box(Kind::ellipse, cx, cy, rx, ry, 0);
    }
    [[nodiscard]] static IconElement fillRect(qreal x, qreal y, qreal w, qreal h, qreal radius)
    {
        return box(Kind::fillRect, x, y, w, h, radius);
    }
    [[nodiscard]] static IconElement rotated(qreal angle, std::vector<IconElement> inner)
    {
        IconElement e;
        e.kind = Kind::rotated;
        e.angle = angle;
        e.inner = std::move(inner);
        return e;
    }

private:
    [[nodiscard]] static IconElement box(Kind kind, qreal x, qreal y, qreal w, qreal h, qreal radius)
    {
        IconElement e;
        e.kind = kind;
        e.x = x;
        e.y = y;
        e.w = w;
        e.h = h;
        e.radius = radius;
        return e;
    }
};

// The outline of a list of elements: the stroked kinds, or with `filled`
// the filled kind. Path data are parsed each time a path is asked for.
struct IconShape
{
    std::vector<IconElement> elements;
    bool filled = false;

    // The grid scaled by min(width, height) / 16 and anchored at the
    // rectangle's top-left corner.
    [[nodiscard]] QPainterPath path(const QRectF &in) const;
    // Adds the elements of this shape's kind to `out` under `transform`.
    void addElements(QPainterPath &out, const std::vector<IconElement> &list, const QTransform &transform) const;
};
