/*
 * Places, measures and paints a thumbnail. imageRect holds the scaling rule; paint uses it to draw
 * and deviceSide to tell how many pixels that drawing needs, so both follow the same fit. paint
 * lays down the placeholder first, then the clipped image, then the hairline.
 */
#include "ui/capturethumb.h"

#include "ui/mainthread.h"
#include "ui/theme.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace CaptureThumb {

QRectF imageRect(QSizeF imageSize, const QRectF &frame, bool fills)
{
    // An empty image size would divide by zero below.
    if (imageSize.isEmpty() || frame.isEmpty())
        return frame;
    const qreal sx = frame.width() / imageSize.width();
    const qreal sy = frame.height() / imageSize.height();
    // For a 200 × 100 image in a 50 × 50 frame the scales are 0.25 and 0.5: filling gives 100 ×
    // 50, fitting 50 × 25.
    const qreal s = fills ? std::max(sx, sy) : std::min(sx, sy);
    const QSizeF size = imageSize * s;
    return QRectF(frame.center().x() - size.width() / 2, frame.center().y() - size.height() / 2, size.width(),
                  size.height());
}

int deviceSide(QSizeF shape, const Use &use)
{
    if (shape.isEmpty() || use.frame.isEmpty() || use.devicePixelRatio <= 0)
        return 0;
    const QSizeF drawn = imageRect(shape, QRectF(QPointF(), use.frame), use.fills).size() * use.devicePixelRatio;
    // A hair under a whole pixel is that pixel: sizes worked out in points
    // need not come back exact.
    return int(std::ceil(std::max(drawn.width(), drawn.height()) - 1e-6));
}

QRectF hairlineRect(const QRectF &frame)
{
    return frame.adjusted(-0.25, -0.25, 0.25, 0.25);
}

void paint(QPainter &p, const QRectF &frame, qreal radius, const QImage *image, bool fills)
{
    UI_ASSERT_MAIN_THREAD();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = continuousRoundedRect(frame, radius);
    p.fillPath(shape, Theme::control());
    if (image && !image->isNull()) {
        // The inner save confines the clip to the image; otherwise it would cut off the hairline,
        // which lies outside the shape.
        p.save();
        p.setClipPath(shape, Qt::IntersectClip);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(imageRect(QSizeF(image->size()) / image->devicePixelRatio(), frame, fills), *image);
        p.restore();
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Theme::thumbPlaceholder(), hairlineWidth));
    p.drawPath(continuousRoundedRect(hairlineRect(frame), radius + 0.25));
    p.restore();
}

} // namespace CaptureThumb
