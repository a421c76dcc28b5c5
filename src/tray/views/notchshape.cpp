/*
 * Blends a rectangle's outline between the notch's size and the full rectangle, then traces it.
 * path() draws exactly the frame and corner that outline() returns, so a caller that reads both
 * gets matching geometry.
 */
#include "tray/views/notchshape.h"

#include <algorithm>

NotchShape::Outline NotchShape::outline(const QRectF &in) const
{
    const qreal t = std::clamp(progress, 0.0, 1.0);
    const qreal r = 8 + (radius - 8) * t;
    // A rectangle smaller than the notch folds to its own size.
    const qreal w0 = std::min(in.width(), notch.width());
    const qreal h0 = std::min(in.height(), notch.height());
    const qreal w = std::max(w0 + (in.width() - w0) * t, 0.0);
    const qreal h = std::max(h0 + (in.height() - h0) * t, 0.0);
    // A corner wider than half the frame, or taller than it, would make the arcs overlap. A folded
    // frame of 200 by 6 gets 6, not 8.
    const qreal c = std::max(std::min({w / 2, h / 2, r}), 0.0);
    return {QRectF(in.center().x() - w / 2, in.top(), w, h), c};
}

QPainterPath NotchShape::path(const QRectF &in) const
{
    const Outline o = outline(in);
    const QRectF f = o.frame;
    const qreal c = o.corner;
    QPainterPath p;
    if (f.isEmpty())
        return p;
    p.moveTo(f.topLeft());
    p.lineTo(f.topRight());
    p.lineTo(f.right(), f.bottom() - c);
    p.arcTo(QRectF(f.right() - 2 * c, f.bottom() - 2 * c, 2 * c, 2 * c), 0, -90);
    p.lineTo(f.left() + c, f.bottom());
    p.arcTo(QRectF(f.left(), f.bottom() - 2 * c, 2 * c, 2 * c), 270, -90);
    p.closeSubpath();
    return p;
}
