#pragma once

#include <QRectF>
#include <QSizeF>

class QImage;
class QPainter;

// A capture's thumbnail: a placeholder fill, the image fitted inside or
// filling (and cropped to) the frame, clipped to a rounded rectangle, and a
// hairline just outside the edge. The geometry serves painting and tests.
namespace CaptureThumb {

// Where an image of `imageSize` lands in `frame`, keeping its aspect ratio:
// covering the frame (and so cropped) when `fills`, else inside it; centred.
[[nodiscard]] QRectF imageRect(QSizeF imageSize, const QRectF &frame, bool fills);
// The outline the 0.5-point hairline is stroked on: the frame grown by a
// quarter point, so the line lies just outside the clipped thumbnail.
[[nodiscard]] QRectF hairlineRect(const QRectF &frame);
inline constexpr qreal hairlineWidth = 0.5;

// `image` may be null (or a null image) while the thumbnail is being made.
void paint(QPainter &p, const QRectF &frame, qreal radius, const QImage *image, bool fills);

} // namespace CaptureThumb
