/*
 * Turns a list of icon elements into one painter path, scaled from the 16-unit grid into a
 * rectangle. `filled` chooses which kinds contribute, so a caller needs two shapes to get both the
 * stroked and the solid parts. Rotated groups recurse with their turn folded into the transform.
 */
#include "review/chrome/iconshape.h"

#include "review/chrome/reviewsvgpath.h"
#include "ui/theme.h"

#include <QTransform>

#include <algorithm>

QPainterPath IconShape::path(const QRectF &in) const
{
    QPainterPath grid;
    addElements(grid, elements, QTransform());
    // The smaller side sets the scale, so the icon stays square: a 32 × 48 rectangle gives 2, and
    // the grid fills its top 32 × 32.
    const qreal s = std::min(in.width(), in.height()) / 16;
    return QTransform(s, 0, 0, s, in.left(), in.top()).map(grid);
}

void IconShape::addElements(QPainterPath &out, const std::vector<IconElement> &list,
                            const QTransform &transform) const
{
    for (const IconElement &e : list) {
        switch (e.kind) {
        case IconElement::Kind::path:
            if (!filled)
                out.addPath(transform.map(ReviewSVGPath::path(e.data)));
            break;
        case IconElement::Kind::rect:
            if (!filled)
                out.addPath(transform.map(continuousRoundedRect(QRectF(e.x, e.y, e.w, e.h), e.radius)));
            break;
        case IconElement::Kind::ellipse:
            if (!filled) {
                QPainterPath ellipse;
                ellipse.addEllipse(QRectF(e.x - e.w, e.y - e.h, 2 * e.w, 2 * e.h));
                out.addPath(transform.map(ellipse));
            }
            break;
        case IconElement::Kind::fillRect:
            if (filled)
                out.addPath(transform.map(continuousRoundedRect(QRectF(e.x, e.y, e.w, e.h), e.radius)));
            break;
        case IconElement::Kind::rotated: {
            // On a y-down grid a positive angle turns clockwise on screen.
            QTransform turn;
            turn.rotate(e.angle);
            // The leftmost factor applies first: centre to origin, turn, move back, then the outer
            // transform. `filled` is not tested here because the inner elements test it
            // themselves.
            addElements(out, e.inner, QTransform::fromTranslate(-8, -8) * turn * QTransform::fromTranslate(8, 8) * transform);
            break;
        }
        }
    }
}
