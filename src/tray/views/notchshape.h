#pragma once

#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

// The black outline of the notch tray: folded it has the notch's size with
// 8-pt bottom corners; open it fills its rectangle with `radius` corners.
// The top corners stay square, as the outline hangs from the screen's top.
struct NotchShape
{
    qreal progress = 0;  // 0 folded, 1 open; a spring's overshoot is clamped
    QSizeF notch{200, 32};
    qreal radius = 18;   // the bottom corners when open

    struct Outline
    {
        QRectF frame;     // top edge on the rectangle's, centred across it
        qreal corner = 0; // the bottom corners' radius
    };
    [[nodiscard]] Outline outline(const QRectF &in) const;
    [[nodiscard]] QPainterPath path(const QRectF &in) const;
};
