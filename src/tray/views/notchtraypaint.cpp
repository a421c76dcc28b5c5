// The notch tray's backdrop and the row's look between folded and open.
#include "tray/views/compactmeasures.h"
#include "tray/views/notchshape.h"
#include "tray/views/notchtraymotion.h"

#include "ui/blur.h"
#include "ui/material.h"
#include "ui/theme.h"

#include <QImage>
#include <QPainter>

// The shadow and the fill use the same shape, so they stay aligned at every progress. The shadow
// goes first, so the black covers its inner part.
void NotchTrayView::paintBackdrop(QPainter &p, const QRectF &panel, QSizeF notch, qreal progress)
{
    const NotchShape shape{progress, notch, 18};
    const NotchShape::Outline o = shape.outline(panel);
    const qreal shadow = NotchTrayMotion::shadowOpacity(progress);
    if (shadow > 0)
        paintShadow(p, o.frame, o.corner, ThemeShadow{12, 30, shadow});
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(shape.path(panel), Qt::black);
    p.restore();
}

void NotchTrayView::paintRow(QPainter &p, const QRectF &panel, const QImage &row, qreal progress)
{
    const qreal opacity = NotchTrayMotion::opacity(progress);
    if (opacity <= 0 || row.isNull())
        return;
    QImage layer = row;
    // The radius is in logical units and the blur works on pixels: 3 at a ratio of 2 becomes 6.
    // `layer` shares its pixels with `row` until written to, so the caller's image stays sharp.
    const qreal radius = NotchTrayMotion::blurRadius(progress);
    // The blur exists only in between: an open row is drawn sharp, as is.
    if (radius > 0)
        blurImage(layer, radius * layer.devicePixelRatio(), BlurEdges::Transparent);
    const qreal scale = NotchTrayMotion::scale(progress);
    p.save();
    p.setOpacity(p.opacity() * opacity);
    // Moves the origin to the panel's top centre for the scaling, which keeps the row's top edge
    // in place.
    p.translate(panel.center().x(), panel.top());
    p.scale(scale, scale);
    p.translate(-panel.center().x(), -panel.top());
    p.drawImage(panel.topLeft(), layer);
    p.restore();
}
